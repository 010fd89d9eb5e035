/*
 * Judges the event log that the boot loader copied into a configuration table, the firmware's
 * final events and the TPM's own PCR 9. The log's header gives the digest sizes, without which no
 * later entry can be stepped over, so it is checked first; one walk routine then serves both the
 * copy and the final events. PCR 9 digests and the bank's value go out on lines of their own for
 * the driver's replay. A missing table or a bad header ends the checks early, and the PCR is then
 * not read.
 */
#include "tpm_checks.h"

#include <string.h>

#include "tpm_plan.h"
#include "tpm_tis.h"
#include "uefi_firmware_layout.h"

namespace {

constexpr table_guid TPM_EVENT_LOG_TABLE = {
    {0xb0, 0x9c, 0x79, 0xb7, 0xa2, 0xec, 0x43, 0x49, 0x96, 0x67, 0x1f, 0xae, 0x07, 0xb7, 0x47, 0xfa}};
constexpr table_guid TCG2_FINAL_EVENTS_TABLE = {
    {0x96, 0xd0, 0x2e, 0x1e, 0xe2, 0x30, 0x54, 0x42, 0xbd, 0x89, 0x86, 0x3b, 0xbe, 0xf8, 0x23, 0x25}};

// The loader's table: size, final-events size, version, then the log.
constexpr uint32_t TABLE_LOG = 9;
constexpr uint32_t FINAL_EVENTS_ENTRIES = 16;
constexpr uint32_t PCR = 9;
constexpr uint32_t EV_EVENT_TAG = 6;
constexpr uint32_t EV_NO_ACTION = 3;
constexpr uint32_t LOAD_OPTIONS_TAG = 0x8F3B22ED;
constexpr uint32_t INITRD_TAG = 0x8F3B22EC;
constexpr char LOAD_OPTIONS_TEXT[] = "LOADED_IMAGE::LoadOptions";
constexpr char INITRD_TEXT[] = "Vorna initrd";
constexpr uint32_t SHA256 = 0x000B;
// Bounds the arrays in algorithms; a header that names more is refused before they are filled.
constexpr uint32_t MAX_ALGORITHMS = 8;
constexpr uint32_t MAX_EVENTS = 1024;

bool same_bytes(uint32_t a, const void *b, uint32_t n)
{
    auto *p = reinterpret_cast<const volatile uint8_t *>(a);
    auto *q = static_cast<const uint8_t *>(b);
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != q[i])
            return false;
    return true;
}

// The header entry's digest sizes.
struct algorithms {
    uint32_t count;
    uint32_t id[MAX_ALGORITHMS];
    uint32_t size[MAX_ALGORITHMS];
};

// A crypto-agile entry: where its SHA-256 digest and its event lie.
struct entry {
    uint32_t pcr;
    uint32_t type;
    uint32_t sha256;  // 0: none
    // event and event_size count only when size is not 0: the last bounds check can fail after
    // both are set.
    uint32_t event;
    uint32_t event_size;
    uint32_t size;  // 0: cannot be walked
};

// An entry is 12 bytes of PCR, type and digest count, then the digests with their ids, a size word
// and the event. size is set last, so an early return leaves it 0. One SHA-256 digest and a
// 34-byte event give 12 + 34 + 4 + 34 = 84.
entry read_entry(uint32_t a, uint32_t end, const algorithms &algs)
{
    entry e = {load_le32(a), load_le32(a + 4), 0, 0, 0, 0};
    if (end - a < 12 || load_le32(a + 8) != algs.count)
        return e;
    uint32_t p = a + 12;
    for (uint32_t i = 0; i < algs.count; ++i) {
        if (end - p < 2)
            return e;
        uint32_t id = load_le16(p), j = 0;
        while (j < algs.count && algs.id[j] != id)
            ++j;
        // An id the header did not name has no known size, so the rest of the entry cannot be
        // found.
        if (j == algs.count)
            return e;
        if (id == SHA256)
            e.sha256 = p + 2;
        p += 2 + algs.size[j];
        // Comes before the next end - p, which would wrap to a huge unsigned value if p had passed
        // end.
        if (p > end)
            return e;
    }
    if (end - p < 4)
        return e;
    e.event_size = load_le32(p);
    e.event = p + 4;
    if (end - e.event < e.event_size)
        return e;
    e.size = e.event + e.event_size - a;
    return e;
}

// text_size includes the closing NUL, as the callers pass sizeof: the load options' event has 8 +
// 26 = 34 bytes. The event's size is compared first, so the tag and text are read only from an
// event long enough to hold them.
bool is_tagged(const entry &e, uint32_t tag, const char *text, uint32_t text_size)
{
    return e.pcr == PCR && e.type == EV_EVENT_TAG && e.event_size == 8 + text_size && load_le32(e.event) == tag &&
           load_le32(e.event + 4) == text_size && same_bytes(e.event + 8, text, text_size);
}

struct walk_result {
    uint32_t events;
    bool load_options_event;
    bool load_options_digest;
    bool initrd_event;
    // Stays true when the walk stops at max_events; only an entry that cannot be walked clears it.
    bool complete;
};

// Walks the entries in [a, end), printing each PCR 9 SHA-256 digest for the
// driver's replay, and notes the tagged events of the loader.
walk_result walk(uint32_t a, uint32_t end, uint32_t max_events, const algorithms &algs, const char *where,
                 const tpm_plan &plan)
{
    walk_result r = {0, false, false, false, true};
    while (a < end && r.events < max_events) {
        entry e = read_entry(a, end, algs);
        if (e.size == 0) {
            r.complete = false;
            break;
        }
        // EV_NO_ACTION entries are not extended into a PCR, so a replay must not count them.
        if (e.pcr == PCR && e.type != EV_NO_ACTION) {
            text_line line;
            line.add("tpm pcr9 event: ").add(where).add(" ");
            (e.sha256 ? line.add_hex_bytes(e.sha256, 32) : line.add("no-sha256")).add("\n");
            line.write();
        }
        if (is_tagged(e, LOAD_OPTIONS_TAG, LOAD_OPTIONS_TEXT, sizeof(LOAD_OPTIONS_TEXT))) {
            r.load_options_event = true;
            // If several entries match, the last one decides this flag.
            r.load_options_digest = e.sha256 && same_bytes(e.sha256, plan.load_options_sha256, 32);
        }
        if (is_tagged(e, INITRD_TAG, INITRD_TEXT, sizeof(INITRD_TEXT)))
            r.initrd_event = true;
        a += e.size;
        ++r.events;
    }
    return r;
}

void check_pcr_bank(check_report &report, const uefi_handover &handover)
{
    text_line line;
    uint32_t window = find_tis_window(handover.fdt);
    if (window == 0) {
        report.result("tpm pcr9 read", false, line.add("no tcg,tpm-tis-mmio node"));
        return;
    }
    uint8_t digest[32];
    const char *error = read_sha256_pcr(window, PCR, digest);
    line.add("TIS at ").add_hex(window);
    // digest has no initial value and is printed only after a read without an error.
    if (error == nullptr) {
        text_line bank;
        bank.add("tpm pcr9 bank: ");
        bank.add_hex_bytes(reinterpret_cast<uint32_t>(digest), 32).add("\n");
        bank.write();
    }
    report.result("tpm pcr9 read", error == nullptr, error ? line.add(": ").add(error) : line.add(", SHA-256 bank"));
}

}  // namespace

void check_tpm_measurements(check_report &report, const uefi_handover &handover)
{
    const tpm_plan &plan = tpm_plan_block;
    if (!plan.active)
        return;
    text_line line;
    if (handover.system_table == 0) {
        report.result("tpm event log table", false, line.add("unknown: no system table"));
        return;
    }
    uint32_t table = find_table(handover.system_table, TPM_EVENT_LOG_TABLE);
    // Without a TPM the table's absence is all that is checked.
    if (!plan.tpm_present) {
        line.add(table ? "present" : "none").add(" (expected none: no TPM)");
        report.result("tpm event log table", table == 0, line);
        return;
    }
    if (table == 0) {
        report.result("tpm event log table", false, line.add("missing"));
        return;
    }
    uint32_t size = load32(table), final_size = load32(table + 4);
    uint32_t version = load8(table + 8);
    // The log follows 4 + 4 + 1 bytes without padding, so in an aligned table its words are
    // unaligned.
    uint32_t log = table + TABLE_LOG, end = log + size;
    line.add("version ").add_decimal(version).add(", size ").add_hex(size).add(", final events size ");
    line.add_hex(final_size);
    // The header entry: a TCG_PCR_EVENT whose event is "Spec ID Event03".
    algorithms algs = {0, {}, {}};
    // The 60 bytes reach just past the algorithm count at offset 56. The size test stands ahead of
    // the reads from the log, which it guards; 16 bytes are the signature with its NUL.
    bool header = version == 2 && size >= 60 && load_le32(log) == 0 && load_le32(log + 4) == EV_NO_ACTION &&
                  same_bytes(log + 32, "Spec ID Event03", 16);
    uint32_t header_end = header ? log + 32 + load_le32(log + 28) : 0;
    if (header) {
        algs.count = load_le32(log + 56);
        // The id list must end inside the header's event: two algorithms need 60 + 8 = 68 bytes,
        // so an event of at least 36. The limit on count is tested before the product is formed.
        header = algs.count > 0 && algs.count <= MAX_ALGORITHMS && header_end <= end &&
                 60 + 4 * algs.count <= 32 + load_le32(log + 28);
    }
    bool has_sha256 = false;
    // A refused header may have left a count beyond the arrays, so header is part of the loop
    // condition.
    for (uint32_t j = 0; header && j < algs.count; ++j) {
        algs.id[j] = load_le16(log + 60 + 4 * j);
        algs.size[j] = load_le16(log + 62 + 4 * j);
        has_sha256 = has_sha256 || algs.id[j] == SHA256;
    }
    line.add(header ? ", Spec ID Event03 header, " : ", no Spec ID Event03 header");
    if (header)
        line.add_decimal(algs.count).add(" algorithms").add(has_sha256 ? "" : " without SHA-256");
    bool table_ok = header && has_sha256;
    report.result("tpm event log table", table_ok, line);
    if (!table_ok)
        return;

    // Starts behind the header entry, which has the older fixed layout that read_entry does not
    // understand.
    walk_result copied = walk(header_end, end, MAX_EVENTS, algs, "log", plan);
    text_line events;
    events.add_decimal(copied.events).add(" events in the copy");
    if (!copied.complete)
        events.add(", an entry that cannot be walked");
    events.add(copied.load_options_event ? ", the load options' event" : ", no load options' event");
    events.add(copied.load_options_digest ? " with their SHA-256" : "");
    report.result("tpm load options event", copied.complete && copied.load_options_event && copied.load_options_digest,
                  events);

    // The firmware's final events past those the copy already covers.
    uint32_t final_table = find_table(handover.system_table, TCG2_FINAL_EVENTS_TABLE);
    text_line final_line;
    if (final_table == 0) {
        report.result("tpm final events", false, final_line.add("no final-events table"));
        return;
    }
    // The low word of the 64-bit entry count.
    uint32_t count = load32(final_table + 8);
    uint32_t first = final_table + FINAL_EVENTS_ENTRIES;
    // final_size is the number of bytes of final events that the copy already holds, so it must
    // end on an entry boundary; otherwise complete turns false.
    walk_result before = walk(first, first + final_size, count, algs, "covered", plan);
    // No byte length is known here, so the remaining count ends the walk: with 5 events and 3
    // covered, at most 2 are read. The difference cannot wrap, as the first walk stops at count.
    walk_result after = walk(first + final_size, 0xffffffff, count - before.events, algs, "final", plan);
    final_line.add_decimal(count).add(" final events, ").add_decimal(before.events).add(" covered by the copy");
    bool final_ok = before.complete && before.events <= count;
    // The initrd event has to come after the log was copied, so it must be among the later final
    // events and not in the copy.
    if (plan.initrd_event) {
        final_line.add(after.initrd_event ? ", the initrd event after them" : ", no initrd event after them");
        final_line.add(copied.initrd_event ? " (but one in the copy)" : "");
        final_ok = final_ok && after.initrd_event && !copied.initrd_event;
    }
    report.result("tpm final events", final_ok, final_line);
    check_pcr_bank(report, handover);
}
