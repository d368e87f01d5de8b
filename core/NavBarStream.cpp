#include "core/NavBarStream.h"

#include "platform/db/CodePage.h"
#include "platform/ui/NavBar.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace NavBarStreamDetail {

struct TSection {
    QString Name;
    QList<std::pair<QString, QString>> Values;
    void Add(const QString &key, const QString &value) { Values.append({key, value}); }
    void Add(const QString &key, int value) { Add(key, QString::number(value)); }
    QString Value(const QString &key, const QString &fallback = {}) const
    {
        for (const auto &[name, value] : Values)
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        return fallback;
    }
    int Int(const QString &key, int fallback) const
    {
        bool ok = false;
        const int value = Value(key).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }
};

} // namespace NavBarStreamDetail

using NavBarStreamDetail::TSection;

QByteArray NavBarStream::Save(const TNavBar &bar)
{
    const QList<QTreeWidgetItem *> links = bar.Links();
    QList<TSection> sections;
    TSection layout{QStringLiteral("Layout"), {}};
    layout.Add(QStringLiteral("View"), 0);
    layout.Add(QStringLiteral("ItemCount"), int(links.size()));
    layout.Add(QStringLiteral("GroupCount"), bar.GroupCount());
    layout.Add(QStringLiteral("ActiveGroup"), 0);
    layout.Add(QStringLiteral("NavigationPaneMaxVisibleGroups"), -1);
    sections << layout;
    for (int i = 0; i < links.size(); ++i) {
        TSection item{QStringLiteral("Item%1").arg(i), {}};
        item.Add(QStringLiteral("Caption"), links[i]->text(0));
        item.Add(QStringLiteral("Enabled"), 1);
        item.Add(QStringLiteral("Hint"), QString());
        item.Add(QStringLiteral("LargeImageIndex"), -1);
        item.Add(QStringLiteral("Name"), QStringLiteral("Item%1").arg(i));
        item.Add(QStringLiteral("SmallImageIndex"), -1);
        item.Add(QStringLiteral("Tag"), TNavBar::Tag(links[i]));
        item.Add(QStringLiteral("Visible"), 1);
        sections << item;
    }
    int linkIndex = 0;
    for (int g = 0; g < bar.GroupCount(); ++g) {
        QTreeWidgetItem *group = bar.Group(g);
        TSection section{QStringLiteral("Group%1").arg(g), {}};
        section.Add(QStringLiteral("Caption"), group->text(0));
        section.Add(QStringLiteral("Expanded"), group->isExpanded() ? 1 : 0);
        section.Add(QStringLiteral("Hint"), QString());
        section.Add(QStringLiteral("LargeImageIndex"), -1);
        section.Add(QStringLiteral("LinkCount"), group->childCount());
        for (int k = 0; k < group->childCount(); ++k)
            section.Add(QStringLiteral("Link%1ItemIndex").arg(k), linkIndex++);
        section.Add(QStringLiteral("LinksUseSmallImages"), 1);
        section.Add(QStringLiteral("Name"), QStringLiteral("Group%1").arg(g));
        section.Add(QStringLiteral("SelectedLinkIndex"), -1);
        section.Add(QStringLiteral("ShowControl"), 0);
        section.Add(QStringLiteral("ShowAsIconView"), 0);
        section.Add(QStringLiteral("ShowExpandButton"), 1);
        section.Add(QStringLiteral("SmallImageIndex"), -1);
        section.Add(QStringLiteral("Tag"), TNavBar::Tag(group));
        section.Add(QStringLiteral("TopVisibleLinkIndex"), 0);
        section.Add(QStringLiteral("UseSmallImages"), 1);
        section.Add(QStringLiteral("Visible"), 1);
        section.Add(QStringLiteral("UseControl"), 0);
        sections << section;
    }
    QString text;
    for (const TSection &section : sections) {
        text += u'[' + section.Name + QStringLiteral("]\r\n");
        for (const auto &[key, value] : section.Values)
            text += key + u'=' + value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (!TCodePage::Windows1252().Encode(text, bytes)) {   // a caption outside the code page
        bytes.clear();
        TCodePage::Windows1252().Encode(QString(text).replace(QRegularExpression(QStringLiteral("[^\\x00-\\xff]")), QStringLiteral("?")), bytes);
    }
    return bytes;
}

namespace NavBarStreamDetail {

// The sections by lower-case name; false when a line is neither a section, a key=value, a comment nor
// empty.
bool Parse(const QByteArray &stream, QHash<QString, TSection> &sections)
{
    QString current;   // the open section's key; none before the first section
    bool open = false;
    const QString text = TCodePage::Windows1252().Decode(stream);
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return false;
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            sections[name].Name = name;
            current = name;
            open = true;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!open || equals < 0)
            return false;
        sections[current].Add(line.left(equals).trimmed(), line.mid(equals + 1));
    }
    return true;
}

} // namespace NavBarStreamDetail

bool NavBarStream::IsLayout(const QByteArray &stream)
{
    QHash<QString, TSection> sections;
    return NavBarStreamDetail::Parse(stream, sections);
}

bool NavBarStream::Load(TNavBar &bar, const QByteArray &stream)
{
    QHash<QString, TSection> sections;
    if (!NavBarStreamDetail::Parse(stream, sections))
        return false;
    const TSection layout = sections.value(QStringLiteral("layout"));
    const int itemCount = layout.Int(QStringLiteral("ItemCount"), 0);
    const int groupCount = layout.Int(QStringLiteral("GroupCount"), 0);
    // The groups the text holds, in order; a count beyond them adds nothing (and costs nothing).
    QList<int> groups;
    for (const QString &name : sections.keys()) {
        bool ok = false;
        const int g = name.startsWith(QLatin1String("group")) ? name.mid(5).toInt(&ok) : -1;
        if (ok && g >= 0 && g < groupCount && name == QStringLiteral("group%1").arg(g))
            groups << g;
    }
    std::sort(groups.begin(), groups.end());
    for (const int g : std::as_const(groups)) {
        const TSection section = sections.value(QStringLiteral("group%1").arg(g));
        if (section.Int(QStringLiteral("Visible"), 1) == 0)
            continue;
        QTreeWidgetItem *group = bar.AddGroup(section.Value(QStringLiteral("Caption")), section.Int(QStringLiteral("Tag"), 0));
        group->setExpanded(section.Int(QStringLiteral("Expanded"), 1) != 0);
        const int linkCount = section.Int(QStringLiteral("LinkCount"), 0);
        for (int k = 0; k < linkCount; ++k) {
            const int index = section.Int(QStringLiteral("Link%1ItemIndex").arg(k), -1);
            if (index < 0 || index >= itemCount || !sections.contains(QStringLiteral("item%1").arg(index)))
                return false;
            const TSection item = sections.value(QStringLiteral("item%1").arg(index));
            if (item.Int(QStringLiteral("Visible"), 1) != 0)
                bar.AddLink(group, item.Value(QStringLiteral("Caption")), item.Int(QStringLiteral("Tag"), 0));
        }
    }
    return true;
}
