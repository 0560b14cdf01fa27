// The embedding interface over a loaded metadata file: lookups by name and invocation.
#include <gtest/gtest.h>

#include <climits>

#include "runtime/vm/il2cpp-api.h"
#include "runtime/vm/objects.h"
#include "runtime/vm/runtime.h"
#include "stages/stage_table.h"
#include "tests/program/fake_platform.h"
#include "tests/program/program_support.h"

namespace quorvel::testing {
namespace {

const std::u16string kAnswer = u"0123456789abcdefghijklmnopqrstuvwx";

class Embedding : public ::testing::Test {
  protected:
    void SetUp() override {
        Load(TableAccepting(kAnswer));
        domain_ = il2cpp_domain_get();
        ASSERT_NE(domain_, nullptr);
        const Il2CppAssembly* assembly =
            il2cpp_domain_assembly_open(domain_, "quorvel_framework.dll");
        ASSERT_NE(assembly, nullptr);
        image_ = il2cpp_assembly_get_image(assembly);
        program_ = il2cpp_class_from_name(image_, "Quorvel", "Program");
        ASSERT_NE(program_, nullptr);
    }

    Il2CppDomain* domain_ = nullptr;
    const Il2CppImage* image_ = nullptr;
    Il2CppClass* program_ = nullptr;
};

TEST_F(Embedding, FindsByExactNamesOnly) {
    EXPECT_EQ(il2cpp_domain_assembly_open(domain_, "quorvel_framework"), nullptr);
    EXPECT_EQ(il2cpp_domain_assembly_open(domain_, "mscorlib.dll"), nullptr);
    EXPECT_EQ(il2cpp_class_from_name(image_, "", "Quorvel.Program"), nullptr);
    EXPECT_EQ(il2cpp_class_from_name(image_, "Quorvel.Program", ""), nullptr);
    EXPECT_EQ(il2cpp_class_from_name(image_, "quorvel", "program"), nullptr);
    EXPECT_NE(il2cpp_class_get_method_from_name(program_, "Main", 0), nullptr);
    // Exactly that parameter count; a negative one is no wildcard.
    for (int count : {-1, 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(il2cpp_class_get_method_from_name(program_, "Main", count), nullptr) << count;
    }
    EXPECT_EQ(il2cpp_class_get_method_from_name(program_, "main", 0), nullptr);
    for (const char* name :
         {"Stage00", "Stage34", "Gate00_00", "Gate17_0D", "Gate34_FF", "Verdict00", "VerdictFF"}) {
        EXPECT_NE(il2cpp_class_get_method_from_name(program_, name, 0), nullptr) << name;
    }
    for (const char* name : {"Stage35", "Gate35_00", "Gate01_0d", "Verdict100", ""}) {
        EXPECT_EQ(il2cpp_class_get_method_from_name(program_, name, 0), nullptr) << name;
    }
}

// A caller's null name finds nothing, rather than being read.
TEST_F(Embedding, ANullNameFindsNothing) {
    EXPECT_EQ(il2cpp_domain_assembly_open(domain_, nullptr), nullptr);
    EXPECT_EQ(il2cpp_class_from_name(image_, nullptr, "Program"), nullptr);
    EXPECT_EQ(il2cpp_class_from_name(image_, "Quorvel", nullptr), nullptr);
    EXPECT_EQ(il2cpp_class_get_method_from_name(program_, nullptr, 0), nullptr);

    // The start with a null domain name, as il2cpp_init(NULL) makes it: the domain's name is "".
    Load(TableAccepting(kAnswer), nullptr);
    EXPECT_EQ(il2cpp_domain_get()->name, "");
}

TEST_F(Embedding, AttachGivesTheThreadThatInitAttached) {
    Il2CppThread* thread = il2cpp_thread_attach(domain_);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(il2cpp_thread_attach(domain_), thread);
}

TEST_F(Embedding, InvokeRunsAnyMethodAndCatchesWhatLeavesIt) {
    // An accepting gate in the middle of the chain (stage 17 accepts g, 0x67) runs its stage's
    // reader, which fails on the end of input.
    const MethodInfo* gate = il2cpp_class_get_method_from_name(program_, "Gate17_67", 0);
    ASSERT_NE(gate, nullptr);
    fake_platform::SetInput({});
    Il2CppException* exception = nullptr;
    EXPECT_EQ(il2cpp_runtime_invoke(gate, nullptr, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->managed->TypeName(), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(exception->managed->HResult(), 0x80131502u);
    EXPECT_EQ(exception->managed->RaisingMethod(), "Stage17");
    EXPECT_EQ(runtime::StackTraceOf(*exception),
              (std::vector<std::string>{"Stage17", "Gate17_67"}));
    EXPECT_EQ(fake_platform::Reads(), 1);

    // Without a slot the exception is dropped.
    fake_platform::SetInput({});
    const MethodInfo* main_method = il2cpp_class_get_method_from_name(program_, "Main", 0);
    EXPECT_EQ(il2cpp_runtime_invoke(main_method, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(fake_platform::LinesWritten(), std::vector<std::u16string>{u"Opening"});

    // A method that returns normally leaves the slot empty.
    const MethodInfo* verdict = il2cpp_class_get_method_from_name(program_, "Verdict41", 0);
    exception = reinterpret_cast<Il2CppException*>(1);
    fake_platform::SetInput({});
    EXPECT_EQ(il2cpp_runtime_invoke(verdict, nullptr, nullptr, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(fake_platform::LinesWritten(), std::vector<std::u16string>{u"Verdict"});
}

// The managed methods of a run of Main that reads the accepted characters `accepted` and fails in
// the next reader, innermost first.
std::vector<std::string> ChainFailingAfter(const std::u16string& accepted) {
    std::vector<std::string> chain;
    for (auto stage = static_cast<int>(accepted.size()); stage > 0; --stage) {
        chain.push_back(stages::NameOf(stages::StageMethodIndex(stage)).data());
        int code = accepted[static_cast<std::size_t>(stage - 1)];
        chain.push_back(stages::NameOf(stages::GateMethodIndex(stage, code)).data());
    }
    chain.insert(chain.end(), {"Stage00", "Gate00_00", "Main"});
    return chain;
}

TEST_F(Embedding, ARaisedFailureRecordsTheManagedMethodsFromItsReaderBackToMain) {
    const MethodInfo* main_method = il2cpp_class_get_method_from_name(program_, "Main", 0);
    ASSERT_NE(main_method, nullptr);
    struct Case {
        int stage;  // of the reader that fails
        std::vector<std::string> stack;
    };
    const Case cases[] = {
        {0, {"Stage00", "Gate00_00", "Main"}},
        // Stages 00 to 03 are in one subsystem's folder, 04 and 05 in another's.
        {5,
         {"Stage05", "Gate05_34", "Stage04", "Gate04_33", "Stage03", "Gate03_32", "Stage02",
          "Gate02_31", "Stage01", "Gate01_30", "Stage00", "Gate00_00", "Main"}},
        {34, ChainFailingAfter(kAnswer)},
    };
    for (const Case& c : cases) {
        fake_platform::SetInput(Codes(kAnswer.substr(0, static_cast<std::size_t>(c.stage))));
        Il2CppException* exception = nullptr;
        il2cpp_runtime_invoke(main_method, nullptr, nullptr, &exception);
        ASSERT_NE(exception, nullptr) << c.stage;
        EXPECT_EQ(exception->managed->RaisingMethod(), c.stack.front()) << c.stage;
        EXPECT_EQ(runtime::StackTraceOf(*exception), c.stack) << c.stage;
    }
}

TEST(MethodNames, EveryNameLeadsBackToItsMethodAndNoOtherNameLeadsAnywhere) {
    for (std::uint32_t i = 0; i < stages::kMethodCount; ++i) {
        EXPECT_EQ(stages::MethodNamed(stages::NameOf(i).data()), i) << i;
    }
    for (const char* name :
         {"", "Mai", "Main ", "Stage", "Stage3", "Stage35", "Stage0A", "Gate00-00", "Gate35_00",
          "Gate00_0g", "Gate00_100", "Verdict0x", "VerdictFFF", "verdict00"}) {
        EXPECT_FALSE(stages::MethodNamed(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace quorvel::testing
