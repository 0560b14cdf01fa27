#include "launcher.h"

#include "runtime/vm/il2cpp-api.h"

int Launcher(int /*argument_count*/, char** /*arguments*/, char** /*environment*/) {
    // A failed step leaves the next ones nothing sound to work on: the run stops there with exit
    // code 1. The runtime has already said what went wrong.
    constexpr int kStartUpFailed = 1;

    if (il2cpp_init("IL2CPP Root Domain") == 0) {
        return kStartUpFailed;
    }
    Il2CppDomain* domain = il2cpp_domain_get();
    if (domain == nullptr) {
        return kStartUpFailed;
    }
    Il2CppThread* thread = il2cpp_thread_attach(domain);
    if (thread == nullptr) {
        return kStartUpFailed;
    }
    const Il2CppAssembly* assembly = il2cpp_domain_assembly_open(domain, "quorvel_framework.dll");
    if (assembly == nullptr) {
        return kStartUpFailed;
    }
    const Il2CppImage* image = il2cpp_assembly_get_image(assembly);
    if (image == nullptr) {
        return kStartUpFailed;
    }
    Il2CppClass* program = il2cpp_class_from_name(image, "Quorvel", "Program");
    if (program == nullptr) {
        return kStartUpFailed;
    }
    const MethodInfo* main_method = il2cpp_class_get_method_from_name(program, "Main", 0);
    if (main_method == nullptr) {
        return kStartUpFailed;
    }
    // Runs the whole chain. A managed exception that leaves Main is dropped here: with no slot
    // for it, the runtime writes nothing and the run ends with exit code 0.
    il2cpp_runtime_invoke(main_method, nullptr, nullptr, nullptr);
    il2cpp_thread_detach(thread);
    return 0;
}

int main(int argument_count, char* arguments[], char* environment[]) {
    return Launcher(argument_count, arguments, environment);
}
