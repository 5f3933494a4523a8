// The ELF library's dynamic symbol table; Windows checks its PE export table elsewhere.
#include <algorithm>

#include "korvel_fixture.h"
#include "support/platform.h"

namespace korvel_test {
namespace {

TEST_F(Korvel, ExportsOnlyClapEntry) {
    const auto [status, symbols] =
        host_test::run_program("nm", {"-D", "--defined-only", KORVEL_PATH});
    ASSERT_EQ(status, 0);
    // One line: address, type, name.
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), '\n'), 1) << symbols;
    EXPECT_NE(symbols.find(" clap_entry\n"), std::string::npos) << symbols;
}

}  // namespace
}  // namespace korvel_test
