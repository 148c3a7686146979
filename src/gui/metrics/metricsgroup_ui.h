// The Prometheus group of the "Koppelingen" dialog: on or off, the address
// and port to listen on, and where the endpoint is then.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "metrics/settings.h"

namespace Metrics {

class TMetricsGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit TMetricsGroup(QWidget *parent = nullptr);

    void SetSettings(const Settings &settings);
    Settings CurrentSettings() const;
    // What is wrong with the fields, in Dutch; empty when they can be used.
    QString Problem() const;
    // The endpoint's state as the window has it, e.g. "luistert op ...".
    void ShowStatus(const QString &text);

    QCheckBox *Enabled = nullptr;
    QLineEdit *Address = nullptr;
    QSpinBox *Port = nullptr;
    QLabel *Url = nullptr;
    QLabel *Warning = nullptr; // an address other computers can reach
    QLabel *Status = nullptr;

private:
    void Update();
};

} // namespace Metrics
