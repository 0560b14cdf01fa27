// The class library's exceptions. Managed code raises them as C++ exceptions; the runtime's
// invocation of a managed method catches them (see runtime/vm).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorvel::corlib {

class Exception {
  public:
    Exception(std::string type_name, std::string message, std::uint32_t hresult)
        : type_name_(std::move(type_name)), message_(std::move(message)), hresult_(hresult) {}
    virtual ~Exception() = default;

    // A copy of the same type, for keeping the exception once it has been caught.
    virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }

    const std::string& TypeName() const { return type_name_; }
    const std::string& Message() const { return message_; }
    std::uint32_t HResult() const { return hresult_; }

    // The managed method that raised the exception, set when it is raised.
    const std::string& RaisingMethod() const { return raising_method_; }
    void SetRaisingMethod(std::string method) { raising_method_ = std::move(method); }

    // The call stack when the exception was raised: the return addresses of the raising thread's
    // frames, innermost first. Empty unless whatever raised it recorded them; the runtime tells
    // which of them are managed methods.
    std::span<const std::uintptr_t> CallStack() const { return call_stack_; }

    // Records the current thread's call stack, innermost first, from the caller of this function
    // outwards. Called by whatever raises the exception, right before it is thrown, so that only a
    // run that raises pays for the walk.
    void RecordCallStack();

    // How many frames a record holds at most, the innermost ones: far more than the deepest chain
    // of managed methods (Main, a gate and a reader for each of the 35 stages, a verdict writer)
    // with the code that runs between them.
    static constexpr std::size_t kMaxRecordedFrames = 256;

  private:
    std::string type_name_;
    std::string message_;
    std::uint32_t hresult_;
    std::string raising_method_;
    std::vector<std::uintptr_t> call_stack_;
};

// System.ArgumentOutOfRangeException as made by its parameterless constructor.
class ArgumentOutOfRangeException : public Exception {
  public:
    static constexpr std::uint32_t kHResult = 0x80131502;
    static constexpr const char* kDefaultMessage =
        "Specified argument was out of the range of valid values.";

    ArgumentOutOfRangeException()
        : Exception("System.ArgumentOutOfRangeException", kDefaultMessage, kHResult) {}

    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<ArgumentOutOfRangeException>(*this);
    }
};

// System.IO.IOException: a read or write of a stream failed.
class IOException : public Exception {
  public:
    static constexpr std::uint32_t kHResult = 0x80131620;

    explicit IOException(std::string message)
        : Exception("System.IO.IOException", std::move(message), kHResult) {}

    std::unique_ptr<Exception> Clone() const override {
        return std::make_unique<IOException>(*this);
    }
};

}  // namespace quorvel::corlib
