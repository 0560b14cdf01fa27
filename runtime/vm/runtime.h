// The runtime's state for the life of the process: the metadata, bound to the executable's code,
// and the domain, thread, assembly, image, class and method objects made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code_registry.h"
#include "objects.h"
#include "runtime/os/os.h"

namespace quorvel::runtime {

// Full path of the metadata file: Data/Metadata/global-metadata.dat in the executable's folder.
// Empty when the executable's own path cannot be found.
std::string MetadataPath();

// Loads the metadata file, checks it, binds it to the program's code and creates the root domain
// with the calling thread attached. On failure logs one line and returns false.
bool Initialize(const char* domain_name);

// The same from metadata already in memory, which must outlive the runtime; returns what is
// wrong instead of logging it.
std::optional<std::string> InitializeFromBytes(std::span<const std::uint8_t> bytes,
                                               const char* domain_name,
                                               const CodeRegistry& registry);

Il2CppDomain* RootDomain();
Il2CppThread* AttachCurrentThread();
void DetachThread(Il2CppThread* thread);
const Il2CppAssembly* FindAssembly(std::string_view name);
Il2CppClass* FindClass(const Il2CppImage* image, std::string_view namespace_name,
                       std::string_view name);
const MethodInfo* FindMethod(Il2CppClass* klass, std::string_view name, int parameter_count);

// Keeps a caught exception for as long as the runtime lives and returns it as a managed object.
Il2CppException* KeepException(std::unique_ptr<corlib::Exception> exception);

// Runs a method; an exception that leaves it is returned instead of thrown.
std::unique_ptr<corlib::Exception> Invoke(const MethodInfo* method);

// The managed methods that were running when the exception was raised, by name, innermost first:
// the method that raised it, the method that ran that one, and so on back to the method that the
// runtime was asked to invoke. Frames of any other code (the runtime's, the class library's, the
// body that the gates share) are left out. Empty when the exception recorded no call stack.
std::vector<std::string> StackTraceOf(const Il2CppException& exception);

}  // namespace quorvel::runtime
