/*
 * Wires the parts of the program around one AppContext and drives them at start-up, on saving and
 * on closing. RunCreationSteps loads the stored settings into the form, then connects the buttons,
 * so a part's commands answer only after it has run. Both ways of closing save settings first and
 * call endProcess_ last.
 */
#include "app/application.h"

#include "app/folder_picker_command.h"
#include "form/control_names.h"
#include "form/folders.h"

namespace corvane::app {

// Members are built in the order the header declares them, whatever the order here. engine_ has to
// come after haokan_ and videoPageMedia_, which its callbacks use, and before taskStore_ and
// collectors_, which take its admission and reporter. The callbacks hold this, so the object must
// stay at its address.
Application::Application(form::AppContext& context, std::function<void()> endProcess,
                         tasks::DownloadEngine::Seams engineSeams)
    : context_(context),
      endProcess_(std::move(endProcess)),
      settings_(context.Form(), context.RunPath("data/setsoft.ini")),
      quoteLabel_(context),
      session_(context),
      haokan_(context, session_),
      videoPageMedia_(context, session_),
      engine_(
          context,
          [this](std::string_view title, std::string_view nickname) {
              return haokan_.HaokanAdmissionCheck(title, nickname);
          },
          std::move(engineSeams),
          [this](std::string_view articleId) { return videoPageMedia_.Read(articleId); }),
      taskStore_(context, engine_.Admission()),
      collectors_(context, session_, taskStore_, engine_.Reporter()),
      links_(context, session_, taskStore_),
      authorFilter_(context, session_, haokan_),
      statusSnapshots_(context) {}

void Application::RunCreationSteps() {
    form::FormModel& form = context_.Form();
    session_.Initialise();
    settings_.LoadEditBoxes();
    settings_.LoadRadioButtons();
    settings_.LoadCheckBoxes();
    session_.StartSessionPoller();
    // Every start begins with the default save folder, whatever was saved before.
    std::filesystem::path saveFolder = context_.RunPath("down");
    // Has to follow LoadEditBoxes, or the stored folder would replace the default again.
    form.SetText("编辑框_保存目录", saveFolder.string());
    form::EnsureFolderPath(saveFolder);
    form::EnsureFolderPath(context_.RunPath("data/dai"));

    form.SetCommand(form::controls::kSaveSettingsButton, [this] { SaveAllSettings(); });
    form.SetCommand(form::controls::kCloseButton, [this] { CloseByButton(); });
    form.SetCommand(form::controls::kBrowseSaveFolderButton, [this] { PickSaveFolder(context_); });
    quoteLabel_.RegisterCommand();
    session_.RegisterCommands();
    taskStore_.RegisterCommands();
    engine_.RegisterCommands();
    collectors_.RegisterCommands();
    links_.RegisterCommands();
    authorFilter_.RegisterCommands();
    engine_.StartProvisioning();
    // Window or not, whoever asks `corvane --status` sees how the downloads stand.
    statusSnapshots_.Start();
}

void Application::SaveAllSettings() {
    bool written = settings_.SaveEditBoxes().written;
    // The save call stands left of && so that it runs even after an earlier failure; the other way
    // round, a failed edit box write would skip the radio buttons.
    written = settings_.SaveRadioButtons().written && written;
    written = settings_.SaveCheckBoxes().written && written;
    // A failed write is said as such: claiming success would lose the user's settings
    // silently at the next start.
    context_.Ui().ShowMessage(written ? "保存成功"
                                      : "保存失败：无法写入 " + settings_.File().string());
}

void Application::CloseByButton() {
    settings_.SaveEditBoxes();
    // Nothing may follow this call: main passes std::_Exit, which does not return.
    endProcess_();
}

void Application::CloseByWindow() {
    settings_.SaveRadioButtons();
    settings_.SaveCheckBoxes();
    settings_.SaveEditBoxes();
    endProcess_();
}

}  // namespace corvane::app
