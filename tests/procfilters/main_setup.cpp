// COM for the whole test program: one multithreaded apartment, like a filter's
// streaming threads see.
#include <gtest/gtest.h>
#include <objbase.h>

namespace {
class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
const auto* RegisteredCom = testing::AddGlobalTestEnvironment(new ComEnvironment);
}  // namespace
