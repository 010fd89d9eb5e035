/*
 * Finds the memory-mapped TIS window of a TPM in the device tree and reads one SHA-256 PCR through
 * it by polling. find_tis_window turns the node's reg address into a CPU address, or 0 when it
 * cannot; its result is the window that read_sha256_pcr takes. That second call runs one whole
 * exchange in fixed order: claim the locality, make the TPM ready, send the command, start it,
 * read the response, release. It returns null on success and otherwise a text naming the step that
 * failed.
 */
#include "tpm_tis.h"

#include "libfdt.h"

namespace {

// Offsets from the window's base, which is where locality 0's registers lie.
constexpr uint32_t TIS_ACCESS = 0x00;
constexpr uint32_t TIS_STS = 0x18;
constexpr uint32_t TIS_DATA_FIFO = 0x24;

constexpr uint8_t ACCESS_VALID = 0x80;
constexpr uint8_t ACCESS_ACTIVE_LOCALITY = 0x20;
constexpr uint8_t ACCESS_REQUEST_USE = 0x02;
constexpr uint32_t STS_VALID = 0x80;
constexpr uint32_t STS_COMMAND_READY = 0x40;
constexpr uint32_t STS_GO = 0x20;
constexpr uint32_t STS_DATA_AVAIL = 0x10;
constexpr uint32_t STS_EXPECT = 0x08;

// Polls are bounded by count, not by time: there is no timer here.
constexpr uint32_t POLL_LIMIT = 50000000;

constexpr uint32_t TPM_ALG_SHA256 = 0x000B;
constexpr uint32_t RESPONSE_HEADER = 10;

uint8_t read8(uint32_t a)
{
    // Volatile matters for the FIFO: each read of that one address takes the next byte, so no read
    // may be merged or dropped.
    return *reinterpret_cast<volatile uint8_t *>(a);
}

void write8(uint32_t a, uint8_t v)
{
    *reinterpret_cast<volatile uint8_t *>(a) = v;
}

uint32_t read_sts(uint32_t window)
{
    return *reinterpret_cast<volatile uint32_t *>(window + TIS_STS);
}

void write_sts(uint32_t window, uint32_t v)
{
    *reinterpret_cast<volatile uint32_t *>(window + TIS_STS) = v;
}

bool wait_sts(uint32_t window, uint32_t bits)
{
    // All of the bits must be set in the same read; one after the other does not count.
    for (uint32_t i = 0; i < POLL_LIMIT; ++i)
        if ((read_sts(window) & bits) == bits)
            return true;
    return false;
}

uint32_t be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint32_t be16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t cells_property(const void *fdt, int node, const char *name, uint32_t fallback)
{
    int length;
    const void *value = fdt_getprop(fdt, node, name, &length);
    // A property of any length but 4 counts as absent and gives the fallback.
    return value != nullptr && length == 4 ? fdt32_ld(static_cast<const fdt32_t *>(value)) : fallback;
}

// A value of one or two cells; the high cell of two must be 0 here.
bool read_cells(const fdt32_t *&p, uint32_t cells, uint32_t &value)
{
    if (cells == 2) {
        if (fdt32_ld(p) != 0)
            return false;
        ++p;
    } else if (cells != 1) {
        return false;
    }
    // p moves past the value, so successive calls walk through the fields of one ranges entry.
    value = fdt32_ld(p++);
    return true;
}

}  // namespace

uint32_t find_tis_window(const void *fdt)
{
    int node = fdt_node_offset_by_compatible(fdt, -1, "tcg,tpm-tis-mmio");
    if (node < 0)
        return 0;
    int parent = fdt_parent_offset(fdt, node);
    if (parent < 0)
        return 0;
    // A reg address is written in the cells of the node's parent, not in the node's own.
    uint32_t address_cells = cells_property(fdt, parent, "#address-cells", 2);
    int length;
    const auto *reg = static_cast<const fdt32_t *>(fdt_getprop(fdt, node, "reg", &length));
    uint32_t address;
    if (reg == nullptr || length < static_cast<int>(4 * address_cells) || !read_cells(reg, address_cells, address))
        return 0;
    // Up through every parent with a ranges property.
    while (parent != 0) {
        int grandparent = fdt_parent_offset(fdt, parent);
        if (grandparent < 0)
            return 0;
        const auto *ranges = static_cast<const fdt32_t *>(fdt_getprop(fdt, parent, "ranges", &length));
        if (ranges != nullptr && length > 0) {
            uint32_t child_cells = cells_property(fdt, parent, "#address-cells", 2);
            uint32_t parent_cells = cells_property(fdt, grandparent, "#address-cells", 2);
            uint32_t size_cells = cells_property(fdt, parent, "#size-cells", 1);
            uint32_t child, mapped, size;
            // Only the first ranges entry is applied. Testing address < child first keeps the
            // subtraction from wrapping, and comparing the difference with size avoids a sum that
            // could overflow.
            if (!read_cells(ranges, child_cells, child) || !read_cells(ranges, parent_cells, mapped) ||
                !read_cells(ranges, size_cells, size) || address < child || address - child >= size)
                return 0;
            // With child 0, mapped 0x0c000000 and size 0x02000000, address 0x1000 becomes
            // 0x0c001000. An empty or absent ranges leaves the address as it is.
            address = mapped + (address - child);
        }
        parent = grandparent;
    }
    return address;
}

// PCR n is bit n % 8 of select byte n / 8: PCR 9 gives the bytes 0, 2, 0. The digest is written
// only on success.
const char *read_sha256_pcr(uint32_t window, uint32_t pcr, uint8_t digest[32])
{
    if (!(read8(window + TIS_ACCESS) & ACCESS_ACTIVE_LOCALITY))
        write8(window + TIS_ACCESS, ACCESS_REQUEST_USE);
    uint32_t i = 0;
    while ((read8(window + TIS_ACCESS) & (ACCESS_VALID | ACCESS_ACTIVE_LOCALITY)) !=
           (ACCESS_VALID | ACCESS_ACTIVE_LOCALITY))
        if (++i == POLL_LIMIT)
            return "locality 0 not granted";

    write_sts(window, STS_COMMAND_READY);
    if (!wait_sts(window, STS_COMMAND_READY))
        return "not ready for a command";
    // TPM2_PCR_Read, no sessions: one selection of the SHA-256 bank.
    // clang-format off
    const uint8_t command[20] = {0x80, 0x01, 0, 0, 0, 20, 0, 0, 0x01, 0x7e, 0, 0, 0, 1, 0, TPM_ALG_SHA256, 3,
                                 static_cast<uint8_t>(pcr < 8 ? 1u << pcr : 0),
                                 static_cast<uint8_t>(pcr >= 8 && pcr < 16 ? 1u << (pcr - 8) : 0),
                                 static_cast<uint8_t>(pcr >= 16 && pcr < 24 ? 1u << (pcr - 16) : 0)};
    // clang-format on
    for (uint8_t byte : command)
        write8(window + TIS_DATA_FIFO, byte);
    // Expect means something only once the valid bit is set; still set after the last byte, it
    // says that the TPM waits for more.
    if (!wait_sts(window, STS_VALID) || (read_sts(window) & STS_EXPECT))
        return "the command was not taken whole";
    write_sts(window, STS_GO);
    if (!wait_sts(window, STS_VALID | STS_DATA_AVAIL))
        return "no response";

    uint8_t response[64];
    for (uint32_t n = 0; n < RESPONSE_HEADER; ++n)
        response[n] = read8(window + TIS_DATA_FIFO);
    // The size field follows the 2-byte tag. Its bounds keep the second loop inside the buffer; an
    // error response of just 10 bytes passes and skips that loop.
    uint32_t size = be32(response + 2);
    if (size < RESPONSE_HEADER || size > sizeof(response))
        return "a response of an unexpected size";
    for (uint32_t n = RESPONSE_HEADER; n < size; ++n)
        response[n] = read8(window + TIS_DATA_FIFO);
    // Ends the exchange, then gives up the locality by writing its active bit. Both come before
    // the content is judged, so an error response releases the TPM too.
    write_sts(window, STS_COMMAND_READY);
    write8(window + TIS_ACCESS, ACCESS_ACTIVE_LOCALITY);

    // Header, update counter, the selection echoed, one 32-byte digest.
    if (be32(response + 6) != 0)
        return "an error response";
    // 62 = header 10, counter 4, selection count 4, algorithm 2, select size 1, select bytes 3,
    // digest count 4, digest size 2, digest 32; the digest thus starts at 30.
    if (size != 62 || be32(response + 14) != 1 || be16(response + 18) != TPM_ALG_SHA256 || be32(response + 24) != 1 ||
        be16(response + 28) != 32)
        return "no SHA-256 value in the response (is the bank allocated?)";
    for (uint32_t n = 0; n < 32; ++n)
        digest[n] = response[30 + n];
    return nullptr;
}
