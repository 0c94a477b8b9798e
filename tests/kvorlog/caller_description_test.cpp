/*
 * Checks that kvorlog::qualifiedFunctionName turns a compiler's function signature into a dotted
 * caller name. The return type, parameters, qualifiers, template arguments and anonymous
 * namespaces are dropped, scopes are joined with dots, and each lambda level becomes "<fn>".
 * Signatures appear both in the "<lambda(int)>" / "{anonymous}" form and in the demangled
 * "{lambda(int)#1}" / "(anonymous namespace)" form. Each NameCase row runs as one parameterised
 * test.
 */
#include "kvorlog/src/caller_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: name labels the generated test, signature is the input and expected is the exact dotted
// result, such as "Kartta::Kartta()" giving "Kartta.Kartta".
struct NameCase {
    std::string name;
    std::string signature;
    std::string expected;
};

std::vector<NameCase> nameCases() {
    return {
        {"Member", "std::string Kartta::updateRawMap(const std::string&) const",
         "Kartta.updateRawMap"},
        {"Constructor", "Kartta::Kartta()", "Kartta.Kartta"},
        {"FreeFunction", "int main()", "main"},
        {"LambdaInMember", "Kartta::updateRawMap(const std::string&) const::<lambda(int)>",
         "Kartta.updateRawMap.<fn>"},
        {"NestedLambda",
         "Kartta::updateRawMap(const std::string&) const::<lambda(int)>::<lambda()>",
         "Kartta.updateRawMap.<fn>.<fn>"},
        {"LambdaInFreeFunction", "main()::<lambda()>", "main.<fn>"},
        {"StaticTemplate", "static T Kartta::tpl(T) [with T = int]", "Kartta.tpl"},
        {"TemplateReturnType",
         "std::vector<std::pair<int, int> > ns::Kartta::pairs(std::map<int, int>&)",
         "ns.Kartta.pairs"},
        {"AnonymousNamespace", "static std::string ns::{anonymous}::Q::s()", "ns.Q.s"},
        {"OperatorLess", "bool Kartta::operator<(const Kartta&) const", "Kartta.operator<"},
        {"CallOperator", "void Kartta::operator()(int)", "Kartta.operator()"},
        {"ConversionOperator", "Kartta::operator bool() const", "Kartta.operator bool"},
        {"DemangledMember",
         "Kartta::updateRawMap(std::__cxx11::basic_string<char, "
         "std::char_traits<char>, std::allocator<char> > const&) const",
         "Kartta.updateRawMap"},
        {"DemangledLambda", "Kartta::updateRawMap(int)::{lambda(int)#1}::operator()(int) const",
         "Kartta.updateRawMap.<fn>"},
        {"DemangledAnonymous", "(anonymous namespace)::helper(int)", "helper"},
        {"NoParameters", "main", "main"},
    };
}

// An empty fixture: TestWithParam only carries the NameCase for each instance.
class QualifiedFunctionName : public testing::TestWithParam<NameCase> {};

TEST_P(QualifiedFunctionName, DropsReturnTypeParametersAndQualifiers) {
    EXPECT_EQ(kvorlog::qualifiedFunctionName(GetParam().signature), GetParam().expected);
}

// The last argument names each instance after its row, so the names must stay unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Signatures, QualifiedFunctionName, testing::ValuesIn(nameCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
