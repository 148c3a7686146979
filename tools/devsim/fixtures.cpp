/*
 * Looks up recorded replies in the Qt resources, under one root per API. Lookups go through the
 * folder listings, from Bytes to Has to Files to HasProductType, so an unknown type or file gives
 * an empty result and no path is opened for it.
 */
#include "fixtures.h"

#include <QDir>
#include <QFile>

namespace {

QString Root(SimApi api)
{
    return api == SimApi::V1 ? QStringLiteral(":/devsim") : QStringLiteral(":/devsim2");
}

} // namespace

namespace SimFixtures {

QStringList ProductTypes(SimApi api)
{
    return QDir(Root(api)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool HasProductType(const QString &type, SimApi api)
{
    return !type.isEmpty() && ProductTypes(api).contains(type);
}

QStringList Files(const QString &type, SimApi api)
{
    if (!HasProductType(type, api))
        return {};
    return QDir(Root(api) + u'/' + type).entryList(QDir::Files, QDir::Name);
}

bool Has(const QString &type, const QString &file, SimApi api)
{
    return Files(type, api).contains(file);
}

QByteArray Bytes(const QString &type, const QString &file, SimApi api)
{
    // An empty result can also mean an empty recording or a failed open; Has tells whether the
    // file is listed.
    if (!Has(type, file, api))
        return QByteArray();
    QFile f(Root(api) + u'/' + type + u'/' + file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList DataFiles(const QString &type, SimApi api)
{
    // On the first API data_no_gas.json passes and device.json does not.
    const QString prefix = api == SimApi::V1 ? QStringLiteral("data") : QStringLiteral("measurement");
    QStringList names;
    for (const QString &file : Files(type, api)) {
        if (file.startsWith(prefix) && file.endsWith(u".json"))
            names << file;
    }
    return names;
}

} // namespace SimFixtures
