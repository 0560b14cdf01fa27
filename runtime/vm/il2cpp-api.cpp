// The embedding interface, exported from the executable with C linkage.
#include "il2cpp-api.h"

#include "runtime.h"

extern "C" {

// Initialize's bool becomes 1 or 0 for C callers.
int il2cpp_init(const char* domain_name) {
    return quorvel::runtime::Initialize(domain_name) ? 1 : 0;
}

Il2CppDomain* il2cpp_domain_get(void) {
    return quorvel::runtime::RootDomain();
}

// The domain argument is not used; the calling thread is attached as it is.
Il2CppThread* il2cpp_thread_attach(Il2CppDomain* /*domain*/) {
    return quorvel::runtime::AttachCurrentThread();
}

// A null domain or name gives null; otherwise the assembly is found by its name alone.
const Il2CppAssembly* il2cpp_domain_assembly_open(Il2CppDomain* domain, const char* name) {
    if (domain == nullptr || name == nullptr) {
        return nullptr;
    }
    return quorvel::runtime::FindAssembly(name);
}

// The image is a member of the assembly, so its address is returned.
const Il2CppImage* il2cpp_assembly_get_image(const Il2CppAssembly* assembly) {
    return assembly != nullptr ? &assembly->image : nullptr;
}

Il2CppClass* il2cpp_class_from_name(const Il2CppImage* image, const char* namespace_name,
                                    const char* name) {
    // Only the names are checked here; a null image goes on to FindClass.
    if (namespace_name == nullptr || name == nullptr) {
        return nullptr;
    }
    return quorvel::runtime::FindClass(image, namespace_name, name);
}

const MethodInfo* il2cpp_class_get_method_from_name(Il2CppClass* klass, const char* name,
                                                    int parameter_count) {
    if (name == nullptr) {
        return nullptr;
    }
    return quorvel::runtime::FindMethod(klass, name, parameter_count);
}

Il2CppObject* il2cpp_runtime_invoke(const MethodInfo* method, void* /*instance*/,
                                    void** /*arguments*/, Il2CppException** exception) {
    // Cleared first, so the caller reads null unless an exception is raised below.
    if (exception != nullptr) {
        *exception = nullptr;
    }
    if (method == nullptr) {
        return nullptr;
    }
    std::unique_ptr<quorvel::corlib::Exception> raised = quorvel::runtime::Invoke(method);
    // KeepException takes ownership of the raised exception for the caller; without a slot, raised
    // is destroyed at the end of this scope, which drops it.
    if (raised && exception != nullptr) {
        *exception = quorvel::runtime::KeepException(std::move(raised));
    }
    return nullptr;
}

void il2cpp_thread_detach(Il2CppThread* thread) {
    quorvel::runtime::DetachThread(thread);
}

}  // extern "C"
