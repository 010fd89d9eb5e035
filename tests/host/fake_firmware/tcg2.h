// The fake firmware's TPM: an EFI_TCG2_PROTOCOL that keeps real event logs
// (the crypto-agile one, with a "Spec ID Event03" header of several digest
// algorithms, and the SHA-1 one of the 1.2 format) and a final-events table
// that, as the TCG EFI Protocol Specification asks, also receives every
// crypto-agile entry logged after the first GetEventLog. HashLogExtendEvent
// appends a real entry to each log; its digests are stand-ins derived from
// the data (nothing of the loader reads them), and PCRs are not modelled.
//
// Tests may also hand GetEventLog raw bytes, or raw answers, to reach the
// edge cases of a damaged log. Failure injection: Service::GetEventLog and
// Service::HashLogExtendEvent.
#ifndef VORNA_TESTS_FAKE_FIRMWARE_TCG2_H
#define VORNA_TESTS_FAKE_FIRMWARE_TCG2_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "firmware/efi_tcg2.h"

struct Tcg2Algorithm {
    uint16_t id;
    uint16_t digest_size;
};

constexpr Tcg2Algorithm TPM_ALG_SHA1 = {0x0004, 20};
constexpr Tcg2Algorithm TPM_ALG_SHA256 = {0x000B, 32};
constexpr Tcg2Algorithm TPM_ALG_SHA384 = {0x000C, 48};
constexpr Tcg2Algorithm TPM_ALG_SHA512 = {0x000D, 64};

struct Tcg2Setup {
    bool format_1_2 = true;  // GetEventLog answers for the 1.2 format
    bool format_2 = true;    // ... and for the crypto-agile one
    bool final_events_table = true;
    std::vector<Tcg2Algorithm> algorithms = {TPM_ALG_SHA1, TPM_ALG_SHA256, TPM_ALG_SHA384, TPM_ALG_SHA512};
};

// What one HashLogExtendEvent call was handed.
struct HashLogExtendCall {
    uint64_t flags;
    uint64_t data_address;
    uint64_t data_length;
    std::vector<uint8_t> data;   // the bytes at data_address
    std::vector<uint8_t> event;  // the EFI_TCG2_EVENT record, its Size bytes
};

// Where a log lies in the fake's memory; offsets from its first byte.
struct Tcg2Log {
    const uint8_t *base;
    uint32_t used;  // up to the end of the last entry
    std::optional<uint32_t> last;
};

class FakeTcg2 {
public:
    static constexpr uint32_t LOG_CAPACITY = 64 * 1024;

    explicit FakeTcg2(const Tcg2Setup &setup);

    EFI_TCG2_PROTOCOL *protocol() { return &protocol_; }

    // A firmware measurement of its own (an entry in every log, and in the
    // final-events table once GetEventLog was called).
    void log_event(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &event);

    // GetEventLog for this format answers these bytes, placed at offset
    // misalign of a buffer's word boundary; last is the last entry's offset
    // (none: 0 for "no entry").
    void set_raw_log(EFI_TCG2_EVENT_LOG_FORMAT format, std::vector<uint8_t> bytes, std::optional<uint32_t> last,
                     uint32_t misalign = 1);
    // GetEventLog for this format answers exactly this.
    void set_raw_answer(EFI_TCG2_EVENT_LOG_FORMAT format, EFI_STATUS status, uint64_t location, uint64_t last);
    // The final-events table's bytes from NumberOfEvents on, as given.
    void set_raw_final_events(uint64_t number_of_events, std::vector<uint8_t> entries);

    Tcg2Log log(EFI_TCG2_EVENT_LOG_FORMAT format) const;
    const EFI_TCG2_FINAL_EVENTS_TABLE *final_events() const;
    uint32_t final_events_bytes() const { return final_used_; }
    const std::vector<HashLogExtendCall> &extend_calls() const { return extend_calls_; }
    unsigned get_event_log_calls() const { return get_event_log_calls_; }

    // The entry bytes this fake logs for an event, by format.
    std::vector<uint8_t> agile_entry(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &data,
                                     const std::vector<uint8_t> &event) const;
    static std::vector<uint8_t> sha1_entry(uint32_t pcr, uint32_t type, const std::vector<uint8_t> &data,
                                           const std::vector<uint8_t> &event);
    std::vector<uint8_t> header_entry() const;

    // The protocol's entries; FakeFirmware fills in the ledger.
    EFI_STATUS get_event_log(EFI_TCG2_EVENT_LOG_FORMAT format, EFI_PHYSICAL_ADDRESS *location,
                             EFI_PHYSICAL_ADDRESS *last, BOOLEAN *truncated);
    EFI_STATUS hash_log_extend_event(uint64_t flags, EFI_PHYSICAL_ADDRESS data, uint64_t length, EFI_TCG2_EVENT *event);

private:
    struct Buffer {
        std::unique_ptr<uint64_t[]> words;  // word-aligned storage
        uint32_t offset = 0;                // where the log begins in it
        uint32_t used = 0;
        std::optional<uint32_t> last;
        uint8_t *base() { return reinterpret_cast<uint8_t *>(words.get()) + offset; }
        const uint8_t *base() const { return reinterpret_cast<const uint8_t *>(words.get()) + offset; }
        void append(const std::vector<uint8_t> &entry);
    };
    struct RawAnswer {
        EFI_STATUS status;
        uint64_t location;
        uint64_t last;
    };

    Buffer &buffer(EFI_TCG2_EVENT_LOG_FORMAT format)
    {
        return format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? agile_ : sha1_;
    }
    const Buffer &buffer(EFI_TCG2_EVENT_LOG_FORMAT format) const
    {
        return format == EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 ? agile_ : sha1_;
    }
    bool supported(EFI_TCG2_EVENT_LOG_FORMAT format) const;
    void append_final(const std::vector<uint8_t> &entry);

    Tcg2Setup setup_;
    EFI_TCG2_PROTOCOL protocol_{};
    Buffer agile_, sha1_;
    std::unique_ptr<uint64_t[]> final_;
    uint32_t final_used_ = 0;
    bool final_recording_ = false;
    std::optional<RawAnswer> raw_agile_, raw_sha1_;
    std::vector<HashLogExtendCall> extend_calls_;
    unsigned get_event_log_calls_ = 0;
};

#endif
