// Helpers shared by the tests: the recorded device replies, answering modal
// boxes from a timer, and locale checks.
#pragma once

#include <QByteArray>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

namespace TestSupport {

// The folder of recorded replies, one folder per product type.
QString FixtureDir();
// The bytes of one recorded reply, e.g. Fixture("HWE-P1", "data.json").
QByteArray Fixture(const QString &type, const QString &file);

// True under a locale whose decimal separator is a comma.
bool CommaLocale();
// Replaces every "." in a number text of the test by the locale's separator.
QString Loc(const QString &text);

// Answers the next modal boxes, in order, as they appear: each entry is the
// button to press. Boxes that appear when the list is used up are closed
// with their escape button. The texts of the boxes seen are recorded.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(QList<QMessageBox::StandardButton> answers = {});
    ~ModalAnswerer();
    QStringList Texts() const;
    QStringList Titles() const;
    // How many boxes were answered. With KeepTexts(false) only this count is
    // kept (a long run would pile up the texts).
    int Count() const;
    void KeepTexts(bool keep);

private:
    struct Impl;
    Impl *d;
};

} // namespace TestSupport
