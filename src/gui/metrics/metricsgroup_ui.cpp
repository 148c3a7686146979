/*
 * Lets the user switch the Prometheus endpoint on and set its address and port, with the outcome
 * shown while typing. Each change of a field runs Update(), which reads the fields back through
 * CurrentSettings() and Problem() and derives the labels from them. Nothing is saved or started
 * here: the owner fills the group with SetSettings() and collects the result with
 * CurrentSettings().
 */
#include "gui/metrics/metricsgroup_ui.h"

#include <QFormLayout>
#include <QHBoxLayout>

namespace Metrics {

TMetricsGroup::TMetricsGroup(QWidget *parent)
    : QGroupBox(QStringLiteral("Prometheus"), parent)
{
    setObjectName(QStringLiteral("MetricsGroup"));
    auto *form = new QFormLayout(this);
    Enabled = new QCheckBox(QStringLiteral("Metingen aanbieden op /metrics"), this);
    Enabled->setObjectName(QStringLiteral("MetricsEnabled"));
    form->addRow(Enabled);

    Address = new QLineEdit(this);
    Address->setObjectName(QStringLiteral("MetricsAddress"));
    Address->setPlaceholderText(QString::fromLatin1(DefaultAddress));
    Address->setToolTip(QStringLiteral("127.0.0.1: alleen deze computer; 0.0.0.0: het hele netwerk"));
    Port = new QSpinBox(this);
    Port->setObjectName(QStringLiteral("MetricsPort"));
    // Port 0 cannot be chosen, and the upper bound makes the cast to quint16 in CurrentSettings()
    // lossless.
    Port->setRange(1, 65535);
    Port->setGroupSeparatorShown(false);
    auto *where = new QHBoxLayout;
    where->addWidget(Address, 1);
    where->addWidget(new QLabel(QStringLiteral("Poort"), this));
    where->addWidget(Port);
    form->addRow(QStringLiteral("Adres"), where);

    Url = new QLabel(this);
    Url->setObjectName(QStringLiteral("MetricsUrl"));
    Url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(Url);
    Warning = new QLabel(this);
    Warning->setObjectName(QStringLiteral("MetricsWarning"));
    Warning->setWordWrap(true);
    form->addRow(Warning);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("MetricsStatus"));
    Status->setWordWrap(true);
    form->addRow(Status);

    connect(Enabled, &QCheckBox::toggled, this, [this] { Update(); });
    connect(Address, &QLineEdit::textChanged, this, [this] { Update(); });
    connect(Port, &QSpinBox::valueChanged, this, [this] { Update(); });
    // Fills the fields with the defaults, so the labels are right before an owner sets anything.
    SetSettings(Settings{});
}

void TMetricsGroup::SetSettings(const Settings &settings)
{
    Enabled->setChecked(settings.enabled);
    Address->setText(settings.address);
    Port->setValue(settings.port);
    // The fields signal only real changes, so setting values they already hold would otherwise
    // leave the labels untouched.
    Update();
}

Settings TMetricsGroup::CurrentSettings() const
{
    Settings s;
    s.enabled = Enabled->isChecked();
    // Spaces around the address are dropped, and a blank field means the default address that the
    // placeholder shows.
    const QString address = Address->text().trimmed();
    s.address = address.isEmpty() ? QString::fromLatin1(DefaultAddress) : address;
    s.port = quint16(Port->value());
    return s;
}

QString TMetricsGroup::Problem() const
{
    QString error;
    const Settings s = CurrentSettings();
    // The address is judged only while the endpoint is on; an unusable one does not matter when it
    // is off.
    if (s.enabled && !ValidAddress(s.address, &error))
        return error;
    return {};
}

void TMetricsGroup::ShowStatus(const QString &text)
{
    Status->setText(text);
}

void TMetricsGroup::Update()
{
    const bool on = Enabled->isChecked();
    Address->setEnabled(on);
    Port->setEnabled(on);
    const QString problem = Problem();
    const Settings s = CurrentSettings();
    // One label serves three cases: off, the problem with the address, or the URL when there is
    // none.
    Url->setText(!on ? QStringLiteral("Uit.")
                     : problem.isEmpty() ? EndpointUrl(s.address, s.port)
                                         : problem);
    // Depends on the address alone while on; an empty warning hides its label, so it takes no room
    // in the form.
    const QString warning = on ? ExposureWarning(s.address) : QString();
    Warning->setText(warning);
    Warning->setVisible(!warning.isEmpty());
}

} // namespace Metrics
