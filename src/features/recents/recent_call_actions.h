#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kit {
class ProviderContainer;
}

namespace tervanis {

// The actions of a recent call's detail. Each asks for its text, makes one request and reports the outcome as
// a notice over the window; none throws. `view` is the pane: a prompt answered after it closed does nothing.
namespace recentactions {

// A small dialog with one text field; none when it was cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(
    QWidget *parent, QString hint, QString title, QString initial = {}, bool multiline = false);

QCoro::Task<> sendSms(QWidget *view, kit::ProviderContainer *container, QString number);
QCoro::Task<> addContact(QWidget *view, kit::ProviderContainer *container, QString number, QString name);
QCoro::Task<> addNote(QWidget *view, kit::ProviderContainer *container, QString number, QString name);
// Waits for a dial already started and reports its failure while the pane is shown.
QCoro::Task<> dial(QWidget *view, QCoro::Task<> dialling);

// A name made only of digits, with an optional leading "+", is a number rather than a name.
bool isNumberLike(const QString &name);
// The first word, and the other words joined by one blank.
std::pair<QString, QString> splitName(const QString &text);

} // namespace recentactions

} // namespace tervanis
