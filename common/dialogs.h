#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

class Form;

// The boxes and modal windows the logic asks for. Each call returns when the user has closed
// what it showed; the event loop keeps running meanwhile, so server messages can be handled
// inside a call (the logic is re-entered).
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Caption "Quizmint", the text, one OK button.
    virtual void information(std::string_view text) = 0;
    // Caption "Confirm", a question-mark icon, Yes and No. True for Yes.
    virtual bool confirm(std::string_view question) = 0;
    // The standard error box for an error that escaped a handler.
    virtual void error(std::string_view text) = 0;
    // Shows the window modally: marks it visible, runs its show handler and returns when it
    // has closed.
    virtual void showModal(Form& form) = 0;
};

// The system shell's "open" action on an address (web page, mailto). Its result is not
// examined.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void open(std::string_view address) = 0;
};

// Asks the user where to save a file, with the desktop's own save dialog, which also asks
// before an existing file is replaced. Texts are Windows-1252 bytes, as everywhere in the logic.
class SaveFileDialog {
public:
    struct Request {
        std::string caption;
        // Proposed in the user's usual folder for documents.
        std::string suggestedName;
        // "CSV files" and "csv": the choice offered, and the ending a name typed without one
        // gets.
        std::string typeName;
        std::string extension;
    };
    virtual ~SaveFileDialog() = default;
    // The file chosen; none when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveFile(const Request& request) = 0;
};

// What the logic asks of the running program.
class Application {
public:
    virtual ~Application() = default;
    // Ends the program once the event being handled has been handled.
    virtual void requestTerminate() = 0;
    // Shows the contents of a help file; false when the file cannot be shown.
    virtual bool showHelpContents(std::string_view helpFile) = 0;
};

} // namespace common
