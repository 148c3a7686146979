/*
 * Ties the three start-reading groups to their date labels in both directions. The switch in
 * GroupDateLabel alone fixes the pairing; the two index functions go through it.
 */
#include "gui/startreadings/datelabels.h"

#include "app/mainform.h"
#include "startreadings/startslots.h"

TLabel *GroupDateLabel(const TMainForm &form, int group)
{
    switch (group) {
    case StartGroup::Tariff1:
        return form.Label32;
    case StartGroup::Tariff2:
        return form.Label33;
    case StartGroup::Gas:
        return form.Label34;
    default:
        return nullptr;
    }
}

quint32 DateLabelIndex(const TMainForm &form, const TLabel *label)
{
    for (int group = 0; group < StartGroup::Count; ++group) {
        if (label != nullptr && GroupDateLabel(form, group) == label)
            return quint32(group + 1);
    }
    return 0;
}

TLabel *DateLabelAt(const TMainForm &form, quint32 index)
{
    // Index 2 gives group 1, so Label33. The range is checked before the cast to int.
    return index == 0 || index > quint32(StartGroup::Count) ? nullptr : GroupDateLabel(form, int(index) - 1);
}
