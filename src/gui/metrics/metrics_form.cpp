// The window's side of the Prometheus endpoint: started from the
// integrations file, fed with every data reply the window shows.
#include "app/mainform.h"
#include "display/layoutrules.h"
#include "household/publisher.h"
#include "metrics/endpoint.h"
#include "gui/metrics/metricsgroup_ui.h"
#include "metrics/settings.h"
#include "gui/settings/linksdialog.h"

void TMainForm::StartMetrics()
{
    m_metrics = new Metrics::Endpoint(this);
    if (m_householdPublisher)
        m_householdPublisher->SetEndpoint(m_metrics);
    const Metrics::Settings settings = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    if (settings.enabled)
        ApplyMetricsSettings(settings);
}

bool TMainForm::ApplyMetricsSettings(const Metrics::Settings &settings)
{
    QString error;
    if (m_metrics->Apply(settings, &error)) {
        if (const QString warning = Metrics::ExposureWarning(settings.address);
            settings.enabled && !warning.isEmpty())
            qWarning("Prometheus: %s", qUtf8Printable(warning));
        return true;
    }
    Notify(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + error, 0);
    return false;
}

void TMainForm::ServeReading(const Live::Reading &reading)
{
    if (m_metrics->IsListening())
        m_metrics->Put(reading, CheckedPollInterval(NumberBox11->Value()));
}

QString TMainForm::MetricsStatus() const
{
    if (!m_metrics->IsListening())
        return QStringLiteral("Het eindpunt is uit.");
    const Metrics::Settings s = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    return QStringLiteral("Luistert op ") + Metrics::EndpointUrl(s.address, m_metrics->Port())
           + QLatin1Char('.');
}

Metrics::TMetricsGroup *TMainForm::AddMetricsGroup(TLinksDialog &dialog)
{
    auto *group = new Metrics::TMetricsGroup(&dialog);
    group->SetSettings(Metrics::LoadSettings(Metrics::IntegrationsFilePath()));
    group->ShowStatus(MetricsStatus());
    dialog.AddGroup(group);
    connect(&dialog, &QDialog::accepted, this, [this, group] {
        const Metrics::Settings settings = group->CurrentSettings();
        if (!Metrics::SaveSettings(Metrics::IntegrationsFilePath(), settings))
            Notify(QStringLiteral("De instellingen van Prometheus konden niet worden bewaard."), 0);
        ApplyMetricsSettings(settings);
    });
    return group;
}
