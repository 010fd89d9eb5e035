#include <optional>
#include <string>
#include <vector>

#include "options/boot_option_flags.h"
#include "options/boot_options.h"
#include "input_spies.h"
#include "loader_test.h"

namespace {

struct Flags {
    uint32_t log_level;
    uint8_t noinitrd, novamap, disable_early_pci_dma, nokaslr, nochunk, efi_cleared;
    bool operator==(const Flags &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Flags &f)
{
    return out << "{log_level " << f.log_level << ", noinitrd " << +f.noinitrd << ", novamap " << +f.novamap
               << ", disable_early_pci_dma " << +f.disable_early_pci_dma << ", nokaslr " << +f.nokaslr << ", nochunk "
               << +f.nochunk << ", efi_cleared " << +f.efi_cleared << "}";
}

// As the image holds them.
constexpr Flags INITIAL = {7, 0, 0, 0, 1, 0, 0};

Flags current_flags()
{
    return {log_level,    noinitrd_flag, novamap_flag,    disable_early_pci_dma_flag,
            nokaslr_flag, nochunk_flag,  efi_cleared_flag};
}

void set_flags(const Flags &f)
{
    log_level = f.log_level;
    noinitrd_flag = f.noinitrd;
    novamap_flag = f.novamap;
    disable_early_pci_dma_flag = f.disable_early_pci_dma;
    nokaslr_flag = f.nokaslr;
    nochunk_flag = f.nochunk;
    efi_cleared_flag = f.efi_cleared;
}

class BootOptionsTest : public LoaderTest {
protected:
    BootOptionsTest()
    {
        set_flags(INITIAL);
        video_option_texts.clear();
    }
    ~BootOptionsTest() override { set_flags(INITIAL); }
};

Flags with(Flags f, void (*change)(Flags &))
{
    change(f);
    return f;
}

struct OptionCase {
    std::string line;
    Flags before;
    Flags after;
    std::vector<std::string> video = {};
};

TEST_F(BootOptionsTest, OptionsAndTheEfiList)
{
    // Flags that only ever get set start cleared, and the other way round,
    // so that every case shows its effect.
    const Flags all_set = {7, 1, 1, 1, 1, 1, 1};
    const Flags nokaslr_clear = with(INITIAL, [](Flags &f) { f.nokaslr = 0; });
    const std::vector<OptionCase> cases = {
        {"", INITIAL, INITIAL},
        {"console=ttyAMA0 initrd=x dtb=y root=/dev/vda", INITIAL, INITIAL},
        {"QUIET Quiet quiet2 noinitrd1 efi2=debug", INITIAL, INITIAL},
        {"nokaslr", nokaslr_clear, INITIAL},
        {"nokaslr=0", nokaslr_clear, INITIAL},
        {"quiet", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        {"quiet=0", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        {" \t quiet \r\n", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        {"noinitrd", INITIAL, with(INITIAL, [](Flags &f) { f.noinitrd = 1; })},
        {"quiet efi=debug", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 10; })},
        {"efi=debug quiet", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        // "efi" without a value is ignored; with an empty list it still
        // assigns nochunk and clears efi_cleared.
        {"efi", all_set, all_set},
        {"efi=", all_set,
         with(all_set,
              [](Flags &f) {
                  f.nochunk = 0;
                  f.efi_cleared = 0;
              })},
        {"efi=nochunk", INITIAL, with(INITIAL, [](Flags &f) { f.nochunk = 1; })},
        {"efi=novamap efi=nochunk", INITIAL,
         with(INITIAL,
              [](Flags &f) {
                  f.novamap = 1;
                  f.nochunk = 1;
              })},
        {"efi=nochunk efi=novamap", INITIAL, with(INITIAL, [](Flags &f) { f.novamap = 1; })},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", INITIAL, INITIAL},
        {"efi=disable_early_pci_dma", INITIAL, with(INITIAL, [](Flags &f) { f.disable_early_pci_dma = 1; })},
        {"efi=disable_early_pci_dma efi=debug", INITIAL,
         with(INITIAL,
              [](Flags &f) {
                  f.disable_early_pci_dma = 1;
                  f.log_level = 10;
              })},
        {"efi=novamapx,xnovamap,novama,novamap=1", INITIAL, INITIAL},
        {"efi=debug,novamap", INITIAL,
         with(INITIAL,
              [](Flags &f) {
                  f.log_level = 10;
                  f.novamap = 1;
              })},
        {"efi=,,novamap,", INITIAL, with(INITIAL, [](Flags &f) { f.novamap = 1; })},
        {"efi=DEBUG,Novamap", INITIAL, INITIAL},
        // Quotes keep the inner space: the second entry is " novamap".
        {"efi=\"debug, novamap\"", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 10; })},
        {"\"noinitrd\"", INITIAL, with(INITIAL, [](Flags &f) { f.noinitrd = 1; })},
        {"\"quiet noinitrd\"", INITIAL, INITIAL},
        {"noinitrd -- quiet", INITIAL, with(INITIAL, [](Flags &f) { f.noinitrd = 1; })},
        {"--=1 quiet", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        {"\"--\" quiet", INITIAL, INITIAL},
        // U+00A0 is C2 A0: the A0 ends the option, the C2 stays in it.
        {"noinitrd\xC2\xA0quiet", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        // Only the first 1023 bytes are parsed.
        {std::string(1017, 'x') + " quiet", INITIAL, with(INITIAL, [](Flags &f) { f.log_level = 4; })},
        {std::string(1018, 'x') + " quiet", INITIAL, INITIAL},
        // The value after "efifb:" goes to the video parser, in order.
        {"video=efifb:list", INITIAL, INITIAL, {"list"}},
        {"video=efifb:", INITIAL, INITIAL, {""}},
        {"video=efifb:auto video=efifb:mode=3,1024x768", INITIAL, INITIAL, {"auto", "mode=3,1024x768"}},
        {"video=\"efifb:a b\"", INITIAL, INITIAL, {"a b"}},
        {"video video=efifb video=vesafb:list video=EFIFB:list", INITIAL, INITIAL},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE("command line \"" + c.line + "\"");
        set_flags(c.before);
        video_option_texts.clear();
        const std::string line = c.line;
        EXPECT_EQ(parse_boot_options(line.c_str()), EFI_SUCCESS);
        EXPECT_EQ(current_flags(), c.after);
        EXPECT_EQ(video_option_texts, c.video);
        EXPECT_EQ(line, c.line);  // parsed from a copy
        EXPECT_TRUE(fw.live_pool().empty());
        EXPECT_EQ(fw.console_text(), "");
    }
}

TEST_F(BootOptionsTest, NullLineAndExhaustedPool)
{
    EXPECT_EQ(parse_boot_options(nullptr), EFI_SUCCESS);
    EXPECT_EQ(fw.call_count(), 0u);

    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(parse_boot_options("quiet noinitrd efi=debug,novamap,nochunk video=efifb:list"), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(current_flags(), INITIAL);
    EXPECT_TRUE(video_option_texts.empty());
    EXPECT_TRUE(fw.live_pool().empty());
}

TEST_F(BootOptionsTest, EfiClearedFlag)
{
    efi_cleared_flag = 1;
    EXPECT_FALSE(efi_cleared_flag_is_zero());
    EXPECT_EQ(parse_boot_options("efi=x"), EFI_SUCCESS);
    EXPECT_TRUE(efi_cleared_flag_is_zero());
}

struct SplitCase {
    std::string text;
    std::string param;
    std::optional<std::string> value;
    std::string rest;  // where the next option starts
};

TEST(SplitNextOption, QuotesEqualsAndWhiteSpace)
{
    const std::vector<SplitCase> cases = {
        {"a=b c", "a", "b", "c"},
        {"a \t\r\n b", "a", {}, "b"},
        {"a", "a", {}, ""},
        {"a ", "a", {}, ""},
        {"=x", "=x", {}, ""},
        {"=", "=", {}, ""},
        {"a=", "a", "", ""},
        {"a==b", "a", "=b", ""},
        {"a=b=c", "a", "b=c", ""},
        {"a=\"b c\" d", "a", "b c", "d"},
        {"a=\"b c", "a", "b c", ""},
        {"a=\"", "a", "", ""},
        {"a=b\"", "a", "b\"", ""},
        {"a=b\"c d\" e", "a", "b\"c d\"", "e"},
        {"\"x\"", "x", {}, ""},
        {"\"x y\" z", "x y", {}, "z"},
        {"\"", "", {}, ""},
        {"\"\"", "", {}, ""},
        // The '=' splits inside quotes too; the closing quote then belongs to
        // the value, which did not begin with one.
        {"\"a=b\" c", "a", "b", "c"},
        {"\"a b\"=c", "a b\"", "c", ""},
        {"\"a=\"b\"\"", "a", "b\"", ""},
        {"a\"b c\"", "a\"b c\"", {}, ""},
        {"a\"b c", "a\"b c", {}, ""},
        {"a\xA0"
         "b",
         "a",
         {},
         "b"},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back(0);
        char *param = nullptr;
        char *value = nullptr;
        char *next = split_next_option(text.data(), &param, &value);
        EXPECT_EQ(std::string(param), c.param);
        EXPECT_EQ(value ? std::optional<std::string>(value) : std::nullopt, c.value);
        EXPECT_EQ(std::string(next), c.rest);
    }
}

TEST(HasCommaOption, WholeEntriesOnly)
{
    struct Case {
        const char *list, *item;
        bool expected;
    } cases[] = {
        {"novamap", "novamap", true},    {"debug,novamap", "novamap", true},   {"novamap,debug", "novamap", true},
        {"a,,novamap", "novamap", true}, {"novamapx", "novamap", false},       {"xnovamap", "novamap", false},
        {"nova", "novamap", false},      {"nova,map", "novamap", false},       {"", "novamap", false},
        {",", "novamap", false},         {"debug, novamap", "novamap", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(has_comma_option(c.list, c.item), c.expected) << "list \"" << c.list << "\", item " << c.item;
}

}  // namespace
