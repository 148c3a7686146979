/*
 * Maps group numbers 0 to 2 to the form's date labels, and labels to an index from 1 to 3 and
 * back, where 0 stands for no label.
 */
#include "startreadings/datelabels.h"

#include "app/mainform.h"

TLabel *GroupDateLabel(const TMainForm &form, int group)
{
    switch (group) {
    case 0:
        return form.Label32;
    case 1:
        return form.Label33;
    case 2:
        return form.Label34;
    default:
        return nullptr;
    }
}

quint32 DateLabelIndex(const TMainForm &form, const TLabel *label)
{
    for (int group = 0; group < 3; ++group) {
        // Without the null test a null label would match a label pointer of the form that is
        // itself null.
        if (label != nullptr && GroupDateLabel(form, group) == label)
            return quint32(group + 1);
    }
    return 0;
}

TLabel *DateLabelAt(const TMainForm &form, quint32 index)
{
    // Zero is ruled out before the subtraction; index 2 gives group 1, so Label33.
    return index == 0 || index > 3 ? nullptr : GroupDateLabel(form, int(index) - 1);
}
