/*
 * Builds TCG event-log entries byte by byte and serves them through the fake's EFI_TCG2_PROTOCOL.
 * An event is encoded once per format and appended to agile_ and sha1_; once final_recording_ is
 * set, its crypto-agile form is also copied to the final-events table. A normal GetEventLog answer
 * sets that flag, so the order of calls decides which entries the table holds. Tests can replace a
 * log, an answer or the table with raw contents. Protocol calls arrive at FakeFirmware's static
 * entries, which consult intercept before they pass the call to the FakeTcg2 object.
 */
#include "tcg2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_firmware.h"

namespace {

// Checked for HashLogExtendEvent only; log_event takes its index as given.
constexpr uint32_t MAX_PCR_INDEX = 23;
constexpr uint32_t FINAL_CAPACITY = 64 * 1024;
// Where the first entry begins, past the table's fixed fields. FINAL_CAPACITY covers those fields
// too, so the capacity checks add this.
constexpr uint32_t FINAL_ENTRIES = offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, Event);

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    // Low byte first whatever the host's order: 0x00010203 goes out as 03 02 01 00.
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Stand-in digest bytes: FNV-1a over the algorithm and the data, stretched.
void put_digest(std::vector<uint8_t> &out, uint16_t algorithm, uint16_t size, const std::vector<uint8_t> &data)
{
    // The id goes into the starting state, so two algorithms hash the same data from different
    // states.
    uint32_t h = 2166136261u ^ algorithm;
    for (uint8_t byte : data)
        h = (h ^ byte) * 16777619u;
    // Mixing in the index changes the state between output bytes, so one 32-bit state fills any
    // digest size, even for empty data.
    for (uint16_t i = 0; i < size; i++) {
        h = (h ^ i) * 16777619u;
        out.push_back(static_cast<uint8_t>(h >> 24));
    }
}

void put_bytes(std::vector<uint8_t> &out, const std::vector<uint8_t> &bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Must not return: the callers go straight on to a memcpy that would run past the storage.
[[noreturn]] void overflow(const char *what)
{
    std::fprintf(stderr, "FakeTcg2: the %s is full\n", what);
    std::abort();
}

}  // namespace

FakeTcg2::FakeTcg2(const Tcg2Setup &setup) : setup_(setup)
{
    // The uint64_t elements provide the word boundary that offset is counted from, and make_unique
    // zeroes them.
    for (Buffer *b : {&agile_, &sha1_})
        b->words = std::make_unique<uint64_t[]>(LOG_CAPACITY / 8 + 1);
    final_ = std::make_unique<uint64_t[]>(FINAL_CAPACITY / 8);
    auto *final = reinterpret_cast<EFI_TCG2_FINAL_EVENTS_TABLE *>(final_.get());
    final->Version = 1;
    final->NumberOfEvents = 0;
    // Entries land where the crypto-agile log's would: not word aligned.
    agile_.offset = 1;
    // Another odd offset than the crypto-agile log's. This log gets no header entry, so its last
    // stays unset until the first event.
    sha1_.offset = 3;
    // This has to be the first entry, since it announces the digest sizes of those after it. It
    // also sets last to 0, so a log without events still reports the header as its last entry.
    agile_.append(header_entry());
}

void FakeTcg2::Buffer::append(const std::vector<uint8_t> &entry)
{
    // The offset counts against the capacity: at offset 1, 65535 bytes of entries fit.
    if (offset + used + entry.size() > LOG_CAPACITY)
        overflow("event log");
    std::memcpy(base() + used, entry.data(), entry.size());
    // Taken before used grows, so it is the new entry's start: entries of 10 and then 20 bytes
    // leave last at 10 and used at 30.
    last = used;
    used += static_cast<uint32_t>(entry.size());
}

// The header has the 1.2 layout, with a single SHA-1 sized digest, even though it opens the
// crypto-agile log. Its algorithm list must keep the ids and sizes that agile_entry writes, or a
// reader could not step over the digests.
std::vector<uint8_t> FakeTcg2::header_entry() const
{
    std::vector<uint8_t> event(SPEC_ID_EVENT03_SIGNATURE, SPEC_ID_EVENT03_SIGNATURE + SPEC_ID_SIGNATURE_SIZE);
    put32(event, 0);                          // platform class: client
    event.insert(event.end(), {0, 2, 0, 1});  // spec version 2.0, errata 0, uintn size 1 (32 bits)
    put32(event, static_cast<uint32_t>(setup_.algorithms.size()));
    for (const Tcg2Algorithm &a : setup_.algorithms) {
        put16(event, a.id);
        put16(event, a.digest_size);
    }
    event.push_back(0);  // no vendor information
    std::vector<uint8_t> entry;
    put32(entry, 0);
    put32(entry, EV_NO_ACTION);
    entry.insert(entry.end(), TCG_PCR_EVENT_DIGEST_SIZE, 0);
    put32(entry, static_cast<uint32_t>(event.size()));
    put_bytes(entry, event);
    return entry;
}

// The digests cover data, while event is what the entry stores; the two may differ. With the four
// default algorithms an entry takes 12 + 4 * 2 + (20 + 32 + 48 + 64) + 4 = 188 bytes plus the
// event.
std::vector<uint8_t> FakeTcg2::agile_entry(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &data,
                                           const std::vector<uint8_t> &event) const
{
    std::vector<uint8_t> entry;
    put32(entry, pcr);
    put32(entry, type);
    put32(entry, static_cast<uint32_t>(setup_.algorithms.size()));
    for (const Tcg2Algorithm &a : setup_.algorithms) {
        put16(entry, a.id);
        put_digest(entry, a.id, a.digest_size, data);
    }
    put32(entry, static_cast<uint32_t>(event.size()));
    put_bytes(entry, event);
    return entry;
}

// Has a SHA-1 digest even when setup_.algorithms lacks that algorithm, and no count or id before
// it: 4 + 4 + 20 + 4 = 32 bytes plus the event.
std::vector<uint8_t> FakeTcg2::sha1_entry(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &data,
                                          const std::vector<uint8_t> &event)
{
    std::vector<uint8_t> entry;
    put32(entry, pcr);
    put32(entry, type);
    put_digest(entry, TPM_ALG_SHA1.id, TPM_ALG_SHA1.digest_size, data);
    put32(entry, static_cast<uint32_t>(event.size()));
    put_bytes(entry, event);
    return entry;
}

void FakeTcg2::append_final(const std::vector<uint8_t> &entry)
{
    if (FINAL_ENTRIES + final_used_ + entry.size() > FINAL_CAPACITY)
        overflow("final-events table");
    auto *bytes = reinterpret_cast<uint8_t *>(final_.get());
    std::memcpy(bytes + FINAL_ENTRIES + final_used_, entry.data(), entry.size());
    final_used_ += static_cast<uint32_t>(entry.size());
    // The bytes and the count have to move together: a reader finds the end of the table by
    // walking this many entries.
    reinterpret_cast<EFI_TCG2_FINAL_EVENTS_TABLE *>(final_.get())->NumberOfEvents++;
}

void FakeTcg2::log_event(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &event)
{
    // The event bytes are also the digested data. The one encoding goes to both the log and the
    // table, so the copies match byte for byte.
    std::vector<uint8_t> agile = agile_entry(pcr, type, event, event);
    agile_.append(agile);
    sha1_.append(sha1_entry(pcr, type, event, event));
    if (final_recording_)
        append_final(agile);
}

void FakeTcg2::set_raw_log(EFI_TCG2_EVENT_LOG_FORMAT format, std::vector<uint8_t> bytes, std::optional<uint32_t> last,
                           uint32_t misalign)
{
    Buffer &b = buffer(format);
    if (misalign + bytes.size() > LOG_CAPACITY)
        overflow("event log");
    // Must come before base() is used, which adds it. The old log is replaced whole, header entry
    // included, and later events are appended after these bytes.
    b.offset = misalign;
    std::memcpy(b.base(), bytes.data(), bytes.size());
    b.used = static_cast<uint32_t>(bytes.size());
    // Kept as given, without a check against used, so a test can point it outside the log.
    b.last = last;
    (format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? setup_.format_2 : setup_.format_1_2) = true;
}

void FakeTcg2::set_raw_answer(EFI_TCG2_EVENT_LOG_FORMAT format, EFI_STATUS status, uint64_t location, uint64_t last)
{
    (format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? raw_agile_ : raw_sha1_) = RawAnswer{status, location, last};
}

void FakeTcg2::set_raw_final_events(uint64_t number_of_events, std::vector<uint8_t> entries)
{
    if (FINAL_ENTRIES + entries.size() > FINAL_CAPACITY)
        overflow("final-events table");
    auto *bytes = reinterpret_cast<uint8_t *>(final_.get());
    std::memcpy(bytes + FINAL_ENTRIES, entries.data(), entries.size());
    final_used_ = static_cast<uint32_t>(entries.size());
    // Not compared with the bytes, so the table can claim more events than it holds.
    reinterpret_cast<EFI_TCG2_FINAL_EVENTS_TABLE *>(final_.get())->NumberOfEvents = number_of_events;
}

Tcg2Log FakeTcg2::log(EFI_TCG2_EVENT_LOG_FORMAT format) const
{
    // The base points into the live buffer, while used and last are copies that later entries
    // leave behind.
    const Buffer &b = buffer(format);
    return {b.base(), b.used, b.last};
}

const EFI_TCG2_FINAL_EVENTS_TABLE *FakeTcg2::final_events() const
{
    return setup_.final_events_table ? reinterpret_cast<const EFI_TCG2_FINAL_EVENTS_TABLE *>(final_.get()) : nullptr;
}

bool FakeTcg2::supported(EFI_TCG2_EVENT_LOG_FORMAT format) const
{
    // buffer() takes any value but TCG_2 for the SHA-1 log, so an unknown format has to be refused
    // here.
    return format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? setup_.format_2
                                                     : format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 && setup_.format_1_2;
}

EFI_STATUS FakeTcg2::get_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, EFI_PHYSICAL_ADDRESS *location,
                                   EFI_PHYSICAL_ADDRESS *last, BOOLEAN *truncated)
{
    get_event_log_calls_++;
    const std::optional<RawAnswer> &raw = format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? raw_agile_ : raw_sha1_;
    // A raw answer comes ahead of the format check and leaves final_recording_ as it was, so it
    // does not start the copying to the final-events table.
    if (raw) {
        *location = raw->location;
        *last = raw->last;
        *truncated = 0;
        return raw->status;
    }
    if (!supported(format) || location == nullptr || last == nullptr || truncated == nullptr)
        return EFI_INVALID_PARAMETER;
    const Buffer &b = buffer(format);
    *location = reinterpret_cast<uintptr_t>(b.base());
    *last = b.last ? reinterpret_cast<uintptr_t>(b.base()) + *b.last : 0;
    *truncated = 0;
    // From the first answer on, new entries go to the final-events table too.
    final_recording_ = true;
    return EFI_SUCCESS;
}

EFI_STATUS FakeTcg2::hash_log_extend_event(uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t length,
                                           EFI_TCG2_EVENT *event)
{
    // An address or length above 32 bits is refused, since the casts below would drop its upper
    // half on a 32-bit host. Address 0 is accepted for empty data.
    if (event == nullptr || (data == 0 && length != 0) || (data >> 32) != 0 || (length >> 32) != 0)
        return EFI_INVALID_PARAMETER;
    EFI_TCG2_EVENT_HEADER header;
    uint32_t size;
    // Copied out because the record may lie at any alignment.
    std::memcpy(&size, &event->Size, sizeof(size));
    std::memcpy(&header, &event->Header, sizeof(header));
    if (header.HeaderSize != sizeof(EFI_TCG2_EVENT_HEADER) || header.HeaderVersion != EFI_TCG2_EVENT_HEADER_VERSION ||
        header.PCRIndex > MAX_PCR_INDEX || size < sizeof(uint32_t) + header.HeaderSize)
        return EFI_INVALID_PARAMETER;
    // Refused before the call is recorded, so extend_calls_ holds accepted calls only.
    if ((flags & ~EFI_TCG2_EXTEND_ONLY) != 0)
        return EFI_UNSUPPORTED;

    const auto *bytes = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(data));
    std::vector<uint8_t> hashed(bytes, bytes + length);
    const auto *record = reinterpret_cast<const uint8_t *>(event);
    extend_calls_.push_back({flags, data, length, hashed, std::vector<uint8_t>(record, record + size)});
    if (flags & EFI_TCG2_EXTEND_ONLY)
        return EFI_SUCCESS;

    // Size counts its own four bytes and the header: with Size 30 and HeaderSize 14 the event data
    // is the 12 bytes from offset 18.
    std::vector<uint8_t> event_data(record + sizeof(uint32_t) + header.HeaderSize, record + size);
    std::vector<uint8_t> agile = agile_entry(header.PCRIndex, header.EventType, hashed, event_data);
    agile_.append(agile);
    sha1_.append(sha1_entry(header.PCRIndex, header.EventType, hashed, event_data));
    if (final_recording_)
        append_final(agile);
    return EFI_SUCCESS;
}

// --- the protocol's entries, through the firmware's ledger --------------------

FakeTcg2 &FakeFirmware::install_tcg2(const Tcg2Setup &setup)
{
    // A second call destroys the earlier FakeTcg2, and references to it with it.
    tcg2_ = std::make_unique<FakeTcg2>(setup);
    tcg2_->protocol()->GetEventLog = tcg2_get_event_log;
    tcg2_->protocol()->HashLogExtendEvent = tcg2_hash_log_extend_event;
    install_protocol(new_handle(), EFI_TCG2_PROTOCOL_GUID, tcg2_->protocol());
    if (setup.final_events_table)
        install_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID,
                      const_cast<EFI_TCG2_FINAL_EVENTS_TABLE *>(tcg2_->final_events()));
    return *tcg2_;
}

EFI_STATUS FakeFirmware::tcg2_get_event_log(EFI_TCG2_PROTOCOL *self, EFI_TCG2_EVENT_LOG_FORMAT format,
                                            EFI_PHYSICAL_ADDRESS *location, EFI_PHYSICAL_ADDRESS *last,
                                            BOOLEAN *truncated)
{
    // The protocol passes no firmware object, so current() supplies it. An injected status wins
    // even over a wrong self.
    FakeFirmware &fw = current();
    if (auto status = fw.intercept(Service::GetEventLog))
        return *status;
    if (fw.tcg2_ == nullptr || self != fw.tcg2_->protocol())
        return EFI_INVALID_PARAMETER;
    return fw.tcg2_->get_event_log(format, location, last, truncated);
}

EFI_STATUS FakeFirmware::tcg2_hash_log_extend_event(EFI_TCG2_PROTOCOL *self, UINT64 flags, EFI_PHYSICAL_ADDRESS data,
                                                    UINT64 length, EFI_TCG2_EVENT *event)
{
    FakeFirmware &fw = current();
    // An injected status returns before anything is recorded or logged.
    if (auto status = fw.intercept(Service::HashLogExtendEvent))
        return *status;
    if (fw.tcg2_ == nullptr || self != fw.tcg2_->protocol())
        return EFI_INVALID_PARAMETER;
    return fw.tcg2_->hash_log_extend_event(flags, data, length, event);
}
