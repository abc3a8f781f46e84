/*
 * Copies control states between the form and a GBK INI file, one control kind per call. The six
 * public methods only pick a kind for Save or Load, which walk the same control inventory and skip
 * other kinds. Both read the file afresh, so no parsed settings are kept between calls. Text is
 * UTF-8 in memory and converted only when the file is read or written.
 */
#include "app/settings_store.h"

#include <fstream>
#include <sstream>

#include "form/control_inventory.h"
#include "util/atomic_file.h"
#include "util/charset.h"
#include "util/ini_document.h"
#include "util/text.h"

namespace corvane::app {

namespace {

constexpr std::string_view kLineBreak = "><br><";
constexpr std::string_view kQuote = "#引号";
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

std::string_view SectionOf(form::ControlKind kind) {
    switch (kind) {
        case form::ControlKind::kEditBox:
            return "编辑框";
        case form::ControlKind::kRadioButton:
            return "单选框";
        default:
            return "选择框";
    }
}

using util::ReplaceAll;

// A file that cannot be opened gives an empty document, so a first Load changes no control and a
// first Save starts a new file.
util::IniDocument ReadDocument(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    return util::IniDocument::Parse(util::GbkToUtf8(bytes.str()));
}

}  // namespace

SettingsStore::SettingsStore(form::FormModel& form, std::filesystem::path file)
    : form_(form), file_(std::move(file)) {}

std::string SettingsStore::EncodeEditText(std::string_view text) {
    // A lone CR or LF would end the INI line and lose the rest of the text, so every
    // line end is stored as a CR LF would be.
    std::string lines = ReplaceAll(text, "\r\n", kLineBreak);
    // Pairs are already replaced here, so "a\r\nb" holds one marker rather than two.
    lines = ReplaceAll(lines, "\r", kLineBreak);
    lines = ReplaceAll(lines, "\n", kLineBreak);
    return ReplaceAll(lines, "\"", kQuote);
}

// Each marker comes back as CR LF, so text saved with a lone LF returns with CR LF.
std::string SettingsStore::DecodeEditText(std::string_view value) {
    return ReplaceAll(ReplaceAll(value, kLineBreak, "\r\n"), kQuote, "\"");
}

SettingsStore::SectionResult SettingsStore::Save(form::ControlKind kind) {
    SectionResult result;
    std::error_code ignored;
    // The error is dropped because a folder that is still absent makes the write below fail, which
    // the result reports.
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // Starting from the stored document keeps the sections of the other kinds, since the whole
    // file is rewritten below.
    util::IniDocument document = ReadDocument(file_);
    for (form::ControlName control : form::AllControls()) {
        const form::ControlSpec& spec = control.Spec();
        if (spec.kind != kind) {
            continue;
        }
        ++result.controls;
        std::string value = kind == form::ControlKind::kEditBox
                                ? EncodeEditText(form_.Text(control))
                                : std::string(form_.Checked(control) ? kTrue : kFalse);
        document.SetValue(SectionOf(kind), spec.name, value);
    }
    result.written = util::WriteFileAtomically(file_, util::Utf8ToGbk(document.Text("\r\n")));
    return result;
}

int SettingsStore::Load(form::ControlKind kind) {
    util::IniDocument document = ReadDocument(file_);
    int controls = 0;
    for (form::ControlName control : form::AllControls()) {
        const form::ControlSpec& spec = control.Spec();
        if (spec.kind != kind) {
            continue;
        }
        ++controls;
        // A missing key and an empty value count the same: the control keeps its present state.
        std::string value = document.Value(SectionOf(kind), spec.name).value_or("");
        if (value.empty()) {
            continue;
        }
        if (kind == form::ControlKind::kEditBox) {
            form_.SetText(control, DecodeEditText(value));
        } else {
            // Any stored value other than 假 checks the control, not just 真.
            form_.SetChecked(control, value != kFalse);
        }
    }
    // Counts the controls of this kind, including those without a stored value.
    return controls;
}

SettingsStore::SectionResult SettingsStore::SaveEditBoxes() {
    return Save(form::ControlKind::kEditBox);
}
SettingsStore::SectionResult SettingsStore::SaveRadioButtons() {
    return Save(form::ControlKind::kRadioButton);
}
SettingsStore::SectionResult SettingsStore::SaveCheckBoxes() {
    return Save(form::ControlKind::kCheckBox);
}
int SettingsStore::LoadEditBoxes() {
    return Load(form::ControlKind::kEditBox);
}
int SettingsStore::LoadRadioButtons() {
    return Load(form::ControlKind::kRadioButton);
}
int SettingsStore::LoadCheckBoxes() {
    return Load(form::ControlKind::kCheckBox);
}

}  // namespace corvane::app
