/*
 * Checks the search for a firmware configuration table by its GUID. The cases fix that the first
 * matching entry decides and that a match with a null pointer is returned as it is, without
 * looking further. A second test shows that a lookup works on the array as it stands at that
 * moment.
 */
#include <vector>

#include "firmware/configuration_table.h"
#include "loader_test.h"

namespace {

using ConfigurationTableTest = LoaderTest;

// Just the addresses matter; they tell the two tables apart.
int first_table, second_table;
void *const FIRST = &first_table;
void *const SECOND = &second_table;

constexpr EFI_GUID DTB = EFI_DTB_TABLE_GUID;
constexpr EFI_GUID RT_PROPERTIES = EFI_RT_PROPERTIES_TABLE_GUID;
// EFI_DTB_TABLE_GUID with its first three fields byte-swapped.
constexpr EFI_GUID DTB_SWAPPED = {0xd521b6b1, 0x9cf1, 0xa541, {0x83, 0x0b, 0xd9, 0x15, 0x2c, 0x69, 0xaa, 0xe0}};

struct LookupCase {
    const char *name;
    std::vector<EFI_CONFIGURATION_TABLE> entries;
    EFI_GUID guid;
    void *expected;
};

TEST_F(ConfigurationTableTest, Lookups)
{
    const std::vector<LookupCase> cases = {
        {"no entries", {}, DTB, nullptr},
        {"found after another", {{RT_PROPERTIES, SECOND}, {DTB, FIRST}}, DTB, FIRST},
        {"absent", {{RT_PROPERTIES, SECOND}}, DTB, nullptr},
        {"the lower index of two", {{DTB, FIRST}, {DTB, SECOND}}, DTB, FIRST},
        {"byte order of the fields counts", {{DTB_SWAPPED, SECOND}}, DTB, nullptr},
        {"a NULL table ends the search", {{DTB, nullptr}, {DTB, SECOND}}, DTB, nullptr},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the entries of the case before, since all cases share one fake firmware.
        fw.set_raw_tables(c.entries);
        EXPECT_EQ(find_configuration_table(c.guid), c.expected);
    }
}

TEST_F(ConfigurationTableTest, EveryLookupSeesTheCurrentArray)
{
    // The miss comes first on purpose: a search that remembered it would fail after the install.
    EXPECT_EQ(find_configuration_table(DTB), nullptr);
    fw.install_table(DTB, FIRST);
    EXPECT_EQ(find_configuration_table(DTB), FIRST);
}

}  // namespace
