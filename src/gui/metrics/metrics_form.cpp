// The window's side of the Prometheus endpoint: started from the
// integrations file and set in the dialog "Koppelingen"; the outlets feed it.
#include "app/mainform.h"
#include "metrics/endpoint.h"
#include "gui/metrics/metricsgroup_ui.h"
#include "metrics/settings.h"
#include "gui/settings/linksdialog.h"
#include "outlets/outlets.h"

// Ties the Prometheus endpoint to its stored settings and to its group in the links dialog. At the
// start the stored settings are applied only when enabled; an accepted dialog saves and applies
// them either way, so switching off takes effect too. Both paths end in ApplyMetricsSettings(),
// which passes the settings to the outlets and turns the resulting state into a log line or a
// notice.
void TMainForm::StartMetrics()
{
    const Metrics::Settings settings = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    if (settings.enabled)
        ApplyMetricsSettings(settings);
}

// Off counts as success just like listening; false means only that the endpoint could not listen,
// and the user has then been told.
bool TMainForm::ApplyMetricsSettings(const Metrics::Settings &settings)
{
    const Live::EndpointState state = m_outlets->ApplyEndpoint(settings);
    switch (state.kind) {
    case Live::EndpointState::Kind::Listening:
        if (!state.warning.isEmpty())
            qWarning("Prometheus: %s", qUtf8Printable(state.warning));
        return true;
    case Live::EndpointState::Kind::Off:
        return true;
    case Live::EndpointState::Kind::CannotListen:
        break;
    }
    Notify(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + state.error, 0);
    return false;
}

Metrics::Endpoint *TMainForm::MetricsEndpoint() const
{
    return m_outlets->Endpoint();
}

QString TMainForm::MetricsStatus() const
{
    if (!MetricsEndpoint()->IsListening())
        return QStringLiteral("Het eindpunt is uit.");
    // The address comes from the stored settings, the port from the running endpoint itself.
    const Metrics::Settings s = Metrics::LoadSettings(Metrics::IntegrationsFilePath());
    return QStringLiteral("Luistert op ")
           + Metrics::EndpointUrl(s.address, MetricsEndpoint()->Port()) + QLatin1Char('.');
}

Metrics::TMetricsGroup *TMainForm::AddMetricsGroup(TLinksDialog &dialog)
{
    auto *group = new Metrics::TMetricsGroup(&dialog);
    group->SetSettings(Metrics::LoadSettings(Metrics::IntegrationsFilePath()));
    group->ShowStatus(MetricsStatus());
    dialog.AddGroup(group);
    connect(&dialog, &QDialog::accepted, this, [this, group] {
        const Metrics::Settings settings = group->CurrentSettings();
        // A failed save is reported but does not stop the new settings from being applied for this
        // run.
        if (!Metrics::SaveSettings(Metrics::IntegrationsFilePath(), settings))
            Notify(QStringLiteral("De instellingen van Prometheus konden niet worden bewaard."), 0);
        ApplyMetricsSettings(settings);
    });
    return group;
}
