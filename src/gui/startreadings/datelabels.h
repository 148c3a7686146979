// The three date labels of the start readings page, by group and by the
// small index the date dialog reports back with.
#pragma once

#include <QtGlobal>

class TMainForm;
class TLabel;

// The date label of a group: 0 tariff 1 (Label32), 1 tariff 2 (Label33),
// 2 gas (Label34); nullptr for any other group.
TLabel *GroupDateLabel(const TMainForm &form, int group);

// The index the date dialog reports for a label: its group + 1, so that 0
// stays "nothing chosen". 0 for a label that is no date label.
quint32 DateLabelIndex(const TMainForm &form, const TLabel *label);

// The label with that index, nullptr for 0 or an unknown index.
TLabel *DateLabelAt(const TMainForm &form, quint32 index);
