#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "form/form_model.h"

namespace corvane::app {

// The window's edit boxes, radio buttons and check boxes in data/setsoft.ini: sections
// 编辑框, 单选框 and 选择框, keys the control names. The file is GBK with CR LF, as the
// Windows private-profile functions write it, so a settings file carries over both ways.
class SettingsStore {
public:
    struct SectionResult {
        int controls = 0;     // controls of that kind on the window
        bool written = true;  // false when the file could not be written
    };

    SettingsStore(form::FormModel& form, std::filesystem::path file);

    SectionResult SaveEditBoxes();
    SectionResult SaveRadioButtons();
    SectionResult SaveCheckBoxes();
    int LoadEditBoxes();
    int LoadRadioButtons();
    int LoadCheckBoxes();

    const std::filesystem::path& File() const { return file_; }

    // Edit-box text as stored: line ends become "><br><", double quotes "#引号".
    static std::string EncodeEditText(std::string_view text);
    static std::string DecodeEditText(std::string_view value);

private:
    SectionResult Save(form::ControlKind kind);
    int Load(form::ControlKind kind);

    form::FormModel& form_;
    std::filesystem::path file_;
};

}  // namespace corvane::app
