// Browsing for announced services through Windows' own DNS-SD (dnsapi.dll,
// Windows 10 1809 and later). The functions are looked up at run time, so the
// program still starts on an older Windows, where there is no browser and the
// LAN scan finds the devices as before. Windows calls back on threads of its
// own: each result is posted to the browser's thread.
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "platform/servicebrowser.h"

#include <winsock2.h>
#include <windows.h>
#include <windns.h>

namespace {

using BrowseFn = DNS_STATUS(WINAPI *)(PDNS_SERVICE_BROWSE_REQUEST, PDNS_SERVICE_CANCEL);
using CancelFn = DNS_STATUS(WINAPI *)(PDNS_SERVICE_CANCEL);
using ResolveFn = DNS_STATUS(WINAPI *)(PDNS_SERVICE_RESOLVE_REQUEST, PDNS_SERVICE_CANCEL);
using FreeInstanceFn = VOID(WINAPI *)(PDNS_SERVICE_INSTANCE);
using FreeRecordsFn = VOID(WINAPI *)(PDNS_RECORD, DNS_FREE_TYPE);

struct DnsSd
{
    BrowseFn browse = nullptr;
    CancelFn browseCancel = nullptr;
    ResolveFn resolve = nullptr;
    FreeInstanceFn freeInstance = nullptr;
    FreeRecordsFn freeRecords = nullptr;
    bool complete() const { return browse && browseCancel && resolve && freeInstance && freeRecords; }
};

const DnsSd &Functions()
{
    static const DnsSd fns = [] {
        DnsSd f;
        const HMODULE dll = LoadLibraryW(L"dnsapi.dll");
        if (dll == nullptr)
            return f;
        const auto look = [dll](const char *name) { return GetProcAddress(dll, name); };
        f.browse = reinterpret_cast<BrowseFn>(reinterpret_cast<void *>(look("DnsServiceBrowse")));
        f.browseCancel = reinterpret_cast<CancelFn>(reinterpret_cast<void *>(look("DnsServiceBrowseCancel")));
        f.resolve = reinterpret_cast<ResolveFn>(reinterpret_cast<void *>(look("DnsServiceResolve")));
        f.freeInstance = reinterpret_cast<FreeInstanceFn>(reinterpret_cast<void *>(look("DnsServiceFreeInstance")));
        f.freeRecords = reinterpret_cast<FreeRecordsFn>(reinterpret_cast<void *>(look("DnsRecordListFree")));
        return f;
    }();
    return fns;
}

// The status of a request that answers later, through its callback
// (winerror.h's RequestPending, which MinGW's headers lack).
constexpr DNS_STATUS RequestPending = 9506;

// How long the first answers may take before the browse counts as settled:
// DNS-SD on Windows has no "all for now" event.
constexpr int SettleMs = 2000;
const QLatin1String LocalDomain(".local");

class TDnsSdBrowser;

// What Windows' callbacks reach. It outlives the browser (a callback may
// still be under way when the browser goes), so it is never freed while a
// request may still refer to it: one small block per browser.
struct CallbackState
{
    QMutex mutex;
    TDnsSdBrowser *owner = nullptr;
    QString serviceType;
    QString queryName;
};

class TDnsSdBrowser final : public TServiceBrowser
{
public:
    ~TDnsSdBrowser() override
    {
        for (CallbackState *state : std::as_const(m_states)) {
            QMutexLocker lock(&state->mutex);
            state->owner = nullptr;
        }
        for (DNS_SERVICE_CANCEL &cancel : m_cancels)
            Functions().browseCancel(&cancel);
    }

    bool Start(const QStringList &serviceTypes) override
    {
        m_cancels.reserve(serviceTypes.size());
        for (const QString &type : serviceTypes) {
            auto *state = new CallbackState;
            state->owner = this;
            state->serviceType = type;
            state->queryName = type + LocalDomain;
            m_states.append(state);
            const std::wstring query = state->queryName.toStdWString();
            DNS_SERVICE_BROWSE_REQUEST request = {};
            request.Version = DNS_QUERY_REQUEST_VERSION1;
            request.InterfaceIndex = 0;
            request.QueryName = query.c_str();
            request.pBrowseCallback = &TDnsSdBrowser::OnBrowse;
            request.pQueryContext = state;
            m_cancels.push_back({});
            const DNS_STATUS status = Functions().browse(&request, &m_cancels.back());
            if (status != RequestPending) {
                m_cancels.pop_back();
                m_failure = QStringLiteral("DNS-SD van Windows weigert te zoeken (fout %1)").arg(status);
                return false;
            }
        }
        QTimer::singleShot(SettleMs, this, [this] { emit Settled(); });
        return true;
    }

    QString Failure() const override { return m_failure; }

private:
    // One resolve per instance name; its context names the instance.
    struct ResolveContext
    {
        CallbackState *state = nullptr;
        QString instance; // the instance's own name
        std::wstring query;
    };

    static void WINAPI OnBrowse(DWORD status, PVOID context, PDNS_RECORD records)
    {
        auto *state = static_cast<CallbackState *>(context);
        if (status == ERROR_SUCCESS) {
            for (PDNS_RECORD r = records; r != nullptr; r = r->pNext) {
                if (r->wType != DNS_TYPE_PTR || r->Data.PTR.pNameHost == nullptr)
                    continue;
                const QString full = QString::fromWCharArray(r->Data.PTR.pNameHost);
                const QString suffix = u'.' + state->queryName;
                if (!full.endsWith(suffix, Qt::CaseInsensitive))
                    continue;
                const QString instance = full.left(full.size() - suffix.size());
                if (r->dwTtl == 0)
                    Post(state, [type = state->serviceType, instance](TDnsSdBrowser *b) {
                        emit b->Gone(type, instance);
                    });
                else
                    Resolve(state, instance, full);
            }
        }
        if (records != nullptr)
            Functions().freeRecords(records, DnsFreeRecordList);
    }

    static void Resolve(CallbackState *state, const QString &instance, const QString &full)
    {
        auto *context = new ResolveContext{state, instance, full.toStdWString()};
        DNS_SERVICE_RESOLVE_REQUEST request = {};
        request.Version = DNS_QUERY_REQUEST_VERSION1;
        request.QueryName = context->query.data();
        request.pResolveCompletionCallback = &TDnsSdBrowser::OnResolved;
        request.pQueryContext = context;
        DNS_SERVICE_CANCEL cancel = {};
        if (Functions().resolve(&request, &cancel) != RequestPending)
            delete context;
    }

    static void WINAPI OnResolved(DWORD status, PVOID raw, PDNS_SERVICE_INSTANCE instance)
    {
        auto *context = static_cast<ResolveContext *>(raw);
        if (status == ERROR_SUCCESS && instance != nullptr && instance->ip4Address != nullptr) {
            TAnnouncement a;
            a.serviceType = context->state->serviceType;
            a.name = context->instance;
            a.address = QHostAddress(ntohl(*instance->ip4Address)).toString();
            a.port = instance->wPort;
            for (DWORD i = 0; i < instance->dwPropertyCount; ++i) {
                const QString key = QString::fromWCharArray(instance->keys[i]);
                const QString value = instance->values[i] ? QString::fromWCharArray(instance->values[i])
                                                          : QString();
                a.txt.append((key + u'=' + value).toUtf8());
            }
            Post(context->state, [a](TDnsSdBrowser *b) { emit b->Found(a); });
        }
        if (instance != nullptr)
            Functions().freeInstance(instance);
        delete context;
    }

    template<typename F>
    static void Post(CallbackState *state, F &&deliver)
    {
        QMutexLocker lock(&state->mutex);
        if (state->owner == nullptr)
            return;
        TDnsSdBrowser *owner = state->owner;
        QMetaObject::invokeMethod(owner, [owner, deliver] { deliver(owner); }, Qt::QueuedConnection);
    }

    QList<CallbackState *> m_states;
    std::vector<DNS_SERVICE_CANCEL> m_cancels;
    QString m_failure;
};

} // namespace

std::unique_ptr<TServiceBrowser> MakeDnsSdServiceBrowser()
{
    if (!Functions().complete())
        return nullptr;
    return std::make_unique<TDnsSdBrowser>();
}
