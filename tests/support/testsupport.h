// Helpers shared by the window tests: answering modal boxes from a timer,
// besides the plain helpers of plainsupport.h.
#pragma once

#include <QByteArray>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

#include "plainsupport.h"

namespace TestSupport {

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
