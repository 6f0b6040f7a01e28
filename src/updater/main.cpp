// The updater program: "检测,..." checks quietly without a display; anything else updates and
// tells the user what happened.

#include "platform/ui.h"
#include "updater/updater_core.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Routes the shared UserInterface calls to modal Qt message boxes. main installs it only in update
// mode, because check mode has no display.
class BoxUserInterface : public qjb::UserInterface
{
  public:
    int messageBox(const QString &text, int flags, const QString &title) override
    {
        QMessageBox box;
        box.setWindowTitle(title);
        box.setText(text);
        // The exclamation bits are tested first, so flags holding both show the warning icon. Any
        // other flags give no icon.
        box.setIcon((flags & qjb::vbExclamation) == qjb::vbExclamation ? QMessageBox::Warning
                     : (flags & qjb::vbInformation)                     ? QMessageBox::Information
                                                                        : QMessageBox::NoIcon);
        box.exec();
        // Returns vbOK however the box was closed.
        return qjb::vbOK;
    }
    void errorReport(const QString &, const QString &, const QString &description, const QString &errorText) override
    {
        messageBox(description + qjb::CRLF + errorText, qjb::vbExclamation, QStringLiteral("出错提示"));
    }
    // Any password prompt is answered with an empty string.
    QString passwordPrompt(const QString &, const QString &, const QString &) override { return QString(); }
};

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto parsed = qjb::updater::parseArguments(arguments);
    // Exit code 2 marks arguments in neither form, apart from the 0 and 1 of the run functions.
    if (!parsed)
        return 2;
    if (parsed->check) {
        // Check mode builds only a QCoreApplication, so it runs without a display.
        QCoreApplication app(argc, argv);
        return qjb::updater::runCheck(*parsed, qjb::updater::defaultConfig());
    }
    QApplication app(argc, argv);
    BoxUserInterface ui;
    qjb::setUserInterface(&ui);
    const int code = qjb::updater::runUpdate(*parsed, qjb::updater::defaultConfig());
    // Cleared before ui leaves scope, so no pointer to the destroyed stack object stays
    // registered.
    qjb::setUserInterface(nullptr);
    return code;
}
