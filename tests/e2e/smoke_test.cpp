// The switches with which the saver has nothing to show: it ends at once,
// successfully, without a window.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

using namespace e2e;
using testing::IsEmpty;

TEST(Smoke, SwitchesWithNothingToShowEndAtOnceWithoutAWindow)
{
    RegistryScope registry;
    for (const wchar_t* arguments : {L"/x", L"/1", L"-x"}) {
        SCOPED_TRACE(Narrow(arguments));
        SaverProcess saver(arguments);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        EXPECT_THAT(saver.WindowsShown(), IsEmpty());
    }
}
