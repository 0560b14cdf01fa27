#include "runtime.h"

#include <algorithm>
#include <deque>
#include <new>
#include <vector>

#include "codegen.h"
#include "log.h"
#include "metadata.h"
#include "runtime/corlib/environment.h"
#include "runtime/os/call_stack.h"

namespace quorvel::runtime {

namespace codegen {
BoundLiterals g_bound_literals;
}

namespace {

// Where a method's code starts.
struct CodeStart {
    std::uintptr_t address;
    std::uint32_t method;

    auto operator<=>(const CodeStart&) const = default;
};

struct State {
    explicit State(Metadata loaded, const CodeRegistry& code) : metadata(loaded), registry(code) {}

    std::unique_ptr<os::FileContents> file;
    Metadata metadata;
    const CodeRegistry& registry;
    Il2CppDomain domain;
    Il2CppThread main_thread;
    std::vector<Il2CppAssembly> assemblies;
    std::vector<Il2CppClass> classes;
    std::deque<MethodInfo> methods;  // made when first looked up; only a few ever are
    // Exceptions handed out through an exception slot live as long as the runtime, like any
    // managed object.
    std::vector<std::unique_ptr<Il2CppException>> exceptions;
    // Every method's code start in address order, made when a call stack is first asked for.
    std::vector<CodeStart> code_starts;
};

// The runtime stays up until the process ends; it is never torn down, so that ending the process
// costs nothing beyond the system's own exit.
State* state = nullptr;
thread_local Il2CppThread* current_thread = nullptr;

void Shutdown() {
    current_thread = nullptr;
}

std::optional<std::string> Start(std::span<const std::uint8_t> bytes,
                                 std::unique_ptr<os::FileContents> file, const char* domain_name,
                                 const CodeRegistry& registry) {
    auto loaded = Metadata::Load(bytes, registry);
    if (auto* problem = std::get_if<std::string>(&loaded)) {
        return *problem;
    }
    auto s = std::make_unique<State>(std::get<Metadata>(loaded), registry);
    s->file = std::move(file);
    s->domain.name = domain_name != nullptr ? domain_name : "";
    s->main_thread.domain = &s->domain;
    s->assemblies.resize(s->metadata.Assemblies().size());
    for (std::uint32_t i = 0; i < s->assemblies.size(); ++i) {
        s->assemblies[i].index = i;
        s->assemblies[i].image.assembly = &s->assemblies[i];
    }
    s->classes.resize(s->metadata.Classes().size());
    for (std::uint32_t i = 0; i < s->classes.size(); ++i) {
        s->classes[i].index = i;
        s->classes[i].image = &s->assemblies[s->metadata.Classes()[i].assembly].image;
    }
    codegen::g_bound_literals = {s->metadata.Literals().data(), s->metadata.LiteralData()};
    delete state;  // only tests load a second metadata file
    state = s.release();
    current_thread = &state->main_thread;
    corlib::Environment::SetShutdownHandler(&Shutdown);
    return std::nullopt;
}

// The method whose code starts at the address, if any.
std::optional<std::uint32_t> MethodStartingAt(std::uintptr_t address) {
    std::vector<CodeStart>& starts = state->code_starts;
    if (starts.empty()) {
        auto count = static_cast<std::uint32_t>(state->metadata.Methods().size());
        starts.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            starts.push_back(
                {reinterpret_cast<std::uintptr_t>(state->registry.method_pointer(i)), i});
        }
        std::sort(starts.begin(), starts.end());
    }
    auto found = std::lower_bound(starts.begin(), starts.end(), CodeStart{address, 0});
    if (found == starts.end() || found->address != address) {
        return std::nullopt;
    }
    return found->method;
}

}  // namespace

std::string MetadataPath() {
    std::string executable = os::ExecutablePath();
    std::size_t end = executable.find_last_of(os::PathSeparator());
    if (end == std::string::npos) {
        return {};
    }
    std::string path = executable.substr(0, end + 1);
    for (const char* part : {"Data", "Metadata"}) {
        path += part;
        path += os::PathSeparator();
    }
    return path + "global-metadata.dat";
}

bool Initialize(const char* domain_name) {
    if (state) {
        return true;
    }
    // Before anything is written, the start-up failure's log line included.
    os::PrepareProcess();
    std::string path = MetadataPath();
    if (path.empty()) {
        LogError("Could not find the executable's own path");
        return false;
    }
    os::OpenResult opened = os::OpenWholeFile(path);
    if (opened.status == os::OpenStatus::CannotOpen) {
        LogError("Could not open " + path);
        return false;
    }
    if (opened.status == os::OpenStatus::ReadFailed) {
        LogError("Could not read " + path + ": " + opened.error);
        return false;
    }
    std::span<const std::uint8_t> bytes = opened.contents->Bytes();
    if (auto problem =
            Start(bytes, std::move(opened.contents), domain_name, ProgramCodeRegistry())) {
        LogError("Invalid metadata file " + path + ": " + *problem);
        return false;
    }
    return true;
}

std::optional<std::string> InitializeFromBytes(std::span<const std::uint8_t> bytes,
                                               const char* domain_name,
                                               const CodeRegistry& registry) {
    return Start(bytes, nullptr, domain_name, registry);
}

Il2CppDomain* RootDomain() {
    return state ? &state->domain : nullptr;
}

Il2CppThread* AttachCurrentThread() {
    if (!state) {
        return nullptr;
    }
    if (current_thread == nullptr) {
        // Threads other than the one that started the runtime get an object of their own; the
        // program runs on the main thread only, so these are few and live to the end.
        current_thread = new Il2CppThread{&state->domain};
    }
    return current_thread;
}

void DetachThread(Il2CppThread* thread) {
    if (thread != nullptr && thread == current_thread) {
        current_thread = nullptr;
    }
}

const Il2CppAssembly* FindAssembly(std::string_view name) {
    if (!state) {
        return nullptr;
    }
    for (const Il2CppAssembly& assembly : state->assemblies) {
        if (state->metadata.Name(state->metadata.Assemblies()[assembly.index].name) == name) {
            return &assembly;
        }
    }
    return nullptr;
}

Il2CppClass* FindClass(const Il2CppImage* image, std::string_view namespace_name,
                       std::string_view name) {
    if (!state || image == nullptr) {
        return nullptr;
    }
    const metadata::AssemblyRecord& assembly = state->metadata.Assemblies()[image->assembly->index];
    for (std::uint32_t i = 0; i < assembly.class_count; ++i) {
        std::uint32_t index = assembly.first_class + i;
        const metadata::ClassRecord& record = state->metadata.Classes()[index];
        if (state->metadata.Name(record.namespace_name) == namespace_name &&
            state->metadata.Name(record.name) == name) {
            return &state->classes[index];
        }
    }
    return nullptr;
}

const MethodInfo* FindMethod(Il2CppClass* klass, std::string_view name, int parameter_count) {
    if (!state || klass == nullptr) {
        return nullptr;
    }
    // The metadata's methods are the registry's, so the registry knows which one has the name.
    std::optional<std::uint32_t> index = state->registry.method_named(name);
    if (!index) {
        return nullptr;
    }
    const Metadata& m = state->metadata;
    const metadata::MethodRecord& method = m.Methods()[*index];
    // Exactly that count: a negative one matches no method.
    if (parameter_count < 0 ||
        method.parameter_count != static_cast<std::uint32_t>(parameter_count)) {
        return nullptr;
    }
    for (std::uint32_t c = klass->index; c != metadata::kNone; c = m.Classes()[c].parent) {
        if (method.class_index != c) {
            continue;
        }
        for (const MethodInfo& info : state->methods) {
            if (info.index == *index) {
                return &info;
            }
        }
        return &state->methods.emplace_back(
            MethodInfo{*index, &state->classes[c], state->registry.method_pointer(*index)});
    }
    return nullptr;
}

Il2CppException* KeepException(std::unique_ptr<corlib::Exception> exception) {
    state->exceptions.push_back(std::make_unique<Il2CppException>(std::move(exception)));
    return state->exceptions.back().get();
}

std::unique_ptr<corlib::Exception> Invoke(const MethodInfo* method) {
    // The program's classes have no class constructors, so there is none to run first.
    try {
        method->pointer();
        return nullptr;
    } catch (const corlib::Exception& e) {
        return e.Clone();
    } catch (const std::bad_alloc&) {
        return std::make_unique<corlib::Exception>("System.OutOfMemoryException",
                                                   "Insufficient memory to continue the "
                                                   "execution of the program.",
                                                   0x8007000E);
    } catch (...) {
        return std::make_unique<corlib::Exception>("System.ExecutionEngineException",
                                                   "Internal error in the runtime.", 0x80131506);
    }
}

std::vector<std::string> StackTraceOf(const Il2CppException& exception) {
    std::vector<std::string> names;
    if (!state || !exception.managed) {
        return names;
    }
    for (std::uintptr_t return_address : exception.managed->CallStack()) {
        if (auto method = MethodStartingAt(os::CallingFunctionStart(return_address))) {
            names.emplace_back(state->metadata.Name(state->metadata.Methods()[*method].name));
        }
    }
    return names;
}

}  // namespace quorvel::runtime
