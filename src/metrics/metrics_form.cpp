// The window's side of the Prometheus endpoint: started from the
// integrations file, fed with every data reply the window shows.
#include "app/mainform.h"
#include "display/layoutrules.h"
#include "metrics/endpoint.h"
#include "metrics/settings.h"

void TMainForm::StartMetrics()
{
    m_metrics = new Metrics::Endpoint(this);
    const Metrics::Settings settings = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    if (settings.enabled)
        ApplyMetricsSettings(settings);
}

bool TMainForm::ApplyMetricsSettings(const Metrics::Settings &settings)
{
    QString error;
    if (m_metrics->Apply(settings, &error))
        return true;
    Notify(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + error, 0);
    return false;
}

void TMainForm::PublishReading(const Metrics::Reading &reading)
{
    if (m_metrics->IsListening())
        m_metrics->Put(reading, CheckedPollInterval(NumberBox11->Value()));
}
