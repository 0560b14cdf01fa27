// The runtime's objects behind the opaque types of the embedding interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "code_registry.h"
#include "il2cpp-api.h"
#include "runtime/corlib/exception.h"

struct Il2CppDomain {
    std::string name;
};

struct Il2CppThread {
    Il2CppDomain* domain = nullptr;
};

struct Il2CppImage {
    const Il2CppAssembly* assembly = nullptr;
};

struct Il2CppAssembly {
    std::uint32_t index = 0;  // into the metadata's assemblies
    Il2CppImage image;
};

struct Il2CppClass {
    std::uint32_t index = 0;  // into the metadata's classes
    const Il2CppImage* image = nullptr;
};

struct MethodInfo {
    std::uint32_t index = 0;  // into the metadata's methods, and the executable's code
    Il2CppClass* klass = nullptr;
    quorvel::runtime::MethodPointer pointer = nullptr;
};

struct Il2CppObject {
    virtual ~Il2CppObject() = default;
};

struct Il2CppException : Il2CppObject {
    explicit Il2CppException(std::unique_ptr<quorvel::corlib::Exception> e)
        : managed(std::move(e)) {}
    std::unique_ptr<quorvel::corlib::Exception> managed;
};
