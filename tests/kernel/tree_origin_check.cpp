/*
 * Compares one string property of the root node with the plan's value and reports a single result,
 * showing both the found and the expected text.
 */
#include "tree_origin_check.h"

#include <string.h>

#include "libfdt.h"
#include "tree_origin_plan.h"

void check_tree_origin(check_report &report, const entry_state &state)
{
    const tree_origin_plan &plan = tree_origin_plan_block;
    if (!plan.active)
        return;
    const void *fdt = reinterpret_cast<const void *>(state.r2);
    text_line line;
    line.add("/ ").add(plan.name);
    // The header must hold before libfdt may search the tree.
    if (fdt_check_header(fdt) != 0) {
        report.result("tree origin", false, line.add(": no valid tree in r2"));
        return;
    }
    int length;
    const char *value = static_cast<const char *>(fdt_getprop(fdt, 0, plan.name, &length));
    // A string property: its length counts the NUL.
    bool ok = value != nullptr && length == static_cast<int>(strlen(plan.value)) + 1 &&
              memcmp(value, plan.value, length) == 0;
    // The value is printed only if its last byte is NUL, so the text ends inside the property; an
    // empty one counts as no string.
    if (value == nullptr)
        line.add(" missing");
    else if (length > 0 && value[length - 1] == 0)
        line.add(" \"").add(value).add("\"");
    else
        line.add(" not a string");
    line.add(" (expected \"").add(plan.value).add("\")");
    report.result("tree origin", ok, line);
}
