#include "fixtures.h"

#include <QDir>
#include <QFile>

namespace {

QString Root()
{
    return QStringLiteral(":/devsim");
}

} // namespace

namespace SimFixtures {

QStringList ProductTypes()
{
    return QDir(Root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool HasProductType(const QString &type)
{
    return !type.isEmpty() && ProductTypes().contains(type);
}

QStringList Files(const QString &type)
{
    if (!HasProductType(type))
        return {};
    return QDir(Root() + u'/' + type).entryList(QDir::Files, QDir::Name);
}

bool Has(const QString &type, const QString &file)
{
    return Files(type).contains(file);
}

QByteArray Bytes(const QString &type, const QString &file)
{
    if (!Has(type, file))
        return QByteArray();
    QFile f(Root() + u'/' + type + u'/' + file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList DataFiles(const QString &type)
{
    QStringList names;
    for (const QString &file : Files(type)) {
        if (file.startsWith(u"data") && file.endsWith(u".json"))
            names << file;
    }
    return names;
}

} // namespace SimFixtures
