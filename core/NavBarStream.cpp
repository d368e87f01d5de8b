#include "core/NavBarStream.h"

#include "platform/db/CodePage.h"
#include "platform/ui/NavBar.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace NavBarStreamDetail {

struct TSection {
    QString Name;   // as the text spells it
    QList<std::pair<QString, QString>> Values;
    void Add(const QString &key, const QString &value) { Values.append({key, value}); }
    void Add(const QString &key, int value) { Add(key, QString::number(value)); }
    bool Has(const QString &key) const
    {
        return std::any_of(Values.begin(), Values.end(), [&key](const auto &value) { return value.first.compare(key, Qt::CaseInsensitive) == 0; });
    }
    QString Value(const QString &key, const QString &fallback = {}) const
    {
        for (const auto &[name, value] : Values)
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        return fallback;
    }
    void Set(const QString &key, const QString &value)
    {
        for (auto &[name, old] : Values)
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                old = value;
                return;
            }
        Add(key, value);
    }
    int Int(const QString &key, int fallback) const
    {
        bool ok = false;
        const int value = Value(key).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }
};

// The keys of the format that the bar keeps without using them, in the order they are written.
const QStringList ItemKeptKeys = {QStringLiteral("Enabled"), QStringLiteral("Hint"), QStringLiteral("StyleStyleIndex"),
                                  QStringLiteral("StyleDisabledStyleIndex"), QStringLiteral("StyleHotTrackedStyleIndex"),
                                  QStringLiteral("StylePressedStyleIndex")};
const QStringList GroupKeptKeys = {QStringLiteral("Hint"), QStringLiteral("LinksUseSmallImages"), QStringLiteral("SelectedLinkIndex"),
                                   QStringLiteral("ShowControl"), QStringLiteral("ShowAsIconView"), QStringLiteral("ShowExpandButton"),
                                   QStringLiteral("SmallImageIndex"), QStringLiteral("StyleBackgroundStyleIndex"),
                                   QStringLiteral("StyleHeaderStyleIndex"), QStringLiteral("StyleHeaderActiveStyleIndex"),
                                   QStringLiteral("StyleHeaderHotTrackedStyleIndex"), QStringLiteral("StyleHeaderPressedStyleIndex"),
                                   QStringLiteral("TopVisibleLinkIndex"), QStringLiteral("UseSmallImages"), QStringLiteral("UseControl"),
                                   QStringLiteral("ControlName")};
const QStringList LayoutKeptKeys = {QStringLiteral("View"), QStringLiteral("StyleBackgroundStyleIndex"), QStringLiteral("StyleButtonStyleIndex"),
                                    QStringLiteral("StyleButtonHotTrackedStyleIndex"), QStringLiteral("StyleButtonPressedStyleIndex"),
                                    QStringLiteral("StyleDropTargetGroupStyleIndex"), QStringLiteral("StyleDropTargetLinkStyleIndex"),
                                    QStringLiteral("StyleHintStyleIndex"), QStringLiteral("StyleNavigationPaneHeaderStyleIndex"),
                                    QStringLiteral("ActiveGroup"), QStringLiteral("NavigationPaneMaxVisibleGroups")};

QVariantMap KeptOf(const TSection &section, const QStringList &keys)
{
    QVariantMap kept;
    for (const QString &key : keys)
        if (section.Has(key))
            kept.insert(key, section.Value(key));
    return kept;
}

QString Kept(const QVariantMap &kept, const QString &key, const QString &fallback)
{
    return kept.contains(key) ? kept.value(key).toString() : fallback;
}

// Adds the kept style keys that are set, in format order; only a bar with styles writes them.
void AddStyleKeys(TSection &section, const QVariantMap &kept, const QStringList &keys, bool styles)
{
    for (const QString &key : keys)
        if (styles && key.startsWith(QLatin1String("Style")) && kept.contains(key))
            section.Add(key, kept.value(key).toString());
}

} // namespace NavBarStreamDetail

using NavBarStreamDetail::TSection;

QByteArray NavBarStream::Save(const TNavBar &bar)
{
    using namespace NavBarStreamDetail;
    const QList<QTreeWidgetItem *> links = bar.Links();
    const bool styles = !bar.Styles.isEmpty();
    QList<TSection> sections;
    TSection layout{QStringLiteral("Layout"), {}};
    layout.Add(QStringLiteral("View"), Kept(bar.LayoutKeys, QStringLiteral("View"), QStringLiteral("0")));
    if (styles)
        layout.Add(QStringLiteral("StyleCount"), int(bar.Styles.size()));
    layout.Add(QStringLiteral("ItemCount"), int(links.size()));
    layout.Add(QStringLiteral("GroupCount"), bar.GroupCount());
    AddStyleKeys(layout, bar.LayoutKeys, LayoutKeptKeys, styles);
    layout.Add(QStringLiteral("ActiveGroup"), Kept(bar.LayoutKeys, QStringLiteral("ActiveGroup"), QStringLiteral("0")));
    layout.Add(QStringLiteral("NavigationPaneMaxVisibleGroups"),
               Kept(bar.LayoutKeys, QStringLiteral("NavigationPaneMaxVisibleGroups"), QStringLiteral("-1")));
    sections << layout;
    for (int s = 0; styles && s < bar.Styles.size(); ++s) {
        TSection style{QStringLiteral("Style%1").arg(s), {}};
        for (const auto &[key, value] : bar.Styles[s])
            style.Add(key, value);
        sections << style;
    }
    for (int i = 0; i < links.size(); ++i) {
        const QTreeWidgetItem *link = links[i];
        const QVariantMap kept = TNavBar::KeptKeys(link);
        TSection item{QStringLiteral("Item%1").arg(i), {}};
        item.Add(QStringLiteral("Caption"), link->text(0));
        item.Add(QStringLiteral("Enabled"), Kept(kept, QStringLiteral("Enabled"), QStringLiteral("1")));
        item.Add(QStringLiteral("Hint"), Kept(kept, QStringLiteral("Hint"), QString()));
        item.Add(QStringLiteral("LargeImageIndex"), TNavBar::LargeImageIndex(link));
        const QString name = TNavBar::Name(link);
        item.Add(QStringLiteral("Name"), name.isEmpty() ? QStringLiteral("Item%1").arg(i) : name);
        item.Add(QStringLiteral("SmallImageIndex"), TNavBar::SmallImageIndex(link));
        AddStyleKeys(item, kept, ItemKeptKeys, styles);
        item.Add(QStringLiteral("Tag"), TNavBar::Tag(link));
        item.Add(QStringLiteral("Visible"), link->isHidden() ? 0 : 1);
        sections << item;
    }
    int linkIndex = 0;
    for (int g = 0; g < bar.GroupCount(); ++g) {
        QTreeWidgetItem *group = bar.Group(g);
        const QVariantMap kept = TNavBar::KeptKeys(group);
        const auto keep = [&kept](const char *key, const char *fallback) {
            return Kept(kept, QLatin1String(key), QLatin1String(fallback));
        };
        TSection section{QStringLiteral("Group%1").arg(g), {}};
        section.Add(QStringLiteral("Caption"), group->text(0));
        section.Add(QStringLiteral("Expanded"), group->isExpanded() ? 1 : 0);
        section.Add(QStringLiteral("Hint"), keep("Hint", ""));
        section.Add(QStringLiteral("LargeImageIndex"), TNavBar::LargeImageIndex(group));
        section.Add(QStringLiteral("LinkCount"), group->childCount());
        for (int k = 0; k < group->childCount(); ++k)
            section.Add(QStringLiteral("Link%1ItemIndex").arg(k), linkIndex++);
        section.Add(QStringLiteral("LinksUseSmallImages"), keep("LinksUseSmallImages", "1"));
        const QString name = TNavBar::Name(group);
        section.Add(QStringLiteral("Name"), name.isEmpty() ? QStringLiteral("Group%1").arg(g) : name);
        section.Add(QStringLiteral("SelectedLinkIndex"), keep("SelectedLinkIndex", "-1"));
        section.Add(QStringLiteral("ShowControl"), keep("ShowControl", "0"));
        section.Add(QStringLiteral("ShowAsIconView"), keep("ShowAsIconView", "0"));
        section.Add(QStringLiteral("ShowExpandButton"), keep("ShowExpandButton", "1"));
        section.Add(QStringLiteral("SmallImageIndex"), keep("SmallImageIndex", "-1"));
        AddStyleKeys(section, kept, GroupKeptKeys, styles);
        section.Add(QStringLiteral("Tag"), TNavBar::Tag(group));
        section.Add(QStringLiteral("TopVisibleLinkIndex"), keep("TopVisibleLinkIndex", "0"));
        section.Add(QStringLiteral("UseSmallImages"), keep("UseSmallImages", "1"));
        section.Add(QStringLiteral("Visible"), group->isHidden() ? 0 : 1);
        const QString useControl = keep("UseControl", "0");
        section.Add(QStringLiteral("UseControl"), useControl);
        if (useControl.trimmed() == QLatin1String("1"))
            section.Add(QStringLiteral("ControlName"), keep("ControlName", ""));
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
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = name.toLower();
            if (!sections.contains(current))
                sections[current].Name = name;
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

// The indexes of the sections `prefix`<n> for n below `count`, ascending; a count beyond the
// sections the text holds costs nothing.
QList<int> Numbered(const QHash<QString, TSection> &sections, const QString &prefix, int count)
{
    QList<int> numbers;
    for (auto it = sections.keyBegin(); it != sections.keyEnd(); ++it) {
        bool ok = false;
        const int n = it->startsWith(prefix) ? it->mid(prefix.size()).toInt(&ok) : -1;
        if (ok && n >= 0 && n < count && *it == prefix + QString::number(n))
            numbers << n;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// What the bar's loader matches a section by: its Name, or its Caption when it has no Name.
bool SameKey(const QString &name, const QString &caption, const QString &otherName, const QString &otherCaption)
{
    if (!name.isEmpty())
        return name.compare(otherName, Qt::CaseInsensitive) == 0;
    return caption == otherCaption;
}

// An item as the loader resolved it: the section whose values it holds and the links already in
// the bar that stand for it.
struct TLoadedItem {
    TSection Section;
    QList<QTreeWidgetItem *> Links;
};

void ApplyItem(TNavBar &bar, QTreeWidgetItem *link, const TSection &section)
{
    link->setText(0, section.Value(QStringLiteral("Caption")));
    TNavBar::SetTag(link, section.Int(QStringLiteral("Tag"), 0));
    TNavBar::SetName(link, section.Value(QStringLiteral("Name")));
    bar.SetLargeImageIndex(link, section.Int(QStringLiteral("LargeImageIndex"), -1));
    bar.SetSmallImageIndex(link, section.Int(QStringLiteral("SmallImageIndex"), -1));
    TNavBar::SetKeptKeys(link, KeptOf(section, ItemKeptKeys));
    link->setHidden(section.Int(QStringLiteral("Visible"), 1) == 0);
}

bool LoadSections(TNavBar &bar, QHash<QString, TSection> &sections)
{
    TSection &layout = sections[QStringLiteral("layout")];
    const int itemCount = layout.Int(QStringLiteral("ItemCount"), 0);
    const int groupCount = layout.Int(QStringLiteral("GroupCount"), 0);
    bar.LayoutKeys = KeptOf(layout, LayoutKeptKeys);
    bar.Styles.clear();
    for (const int s : Numbered(sections, QStringLiteral("style"), layout.Int(QStringLiteral("StyleCount"), 0))) {
        bar.Styles.append(QList<QPair<QString, QString>>());
        for (const auto &value : std::as_const(sections[QStringLiteral("style%1").arg(s)].Values))
            bar.Styles.last().append(qMakePair(value.first, value.second));
    }

    // The items first: each section falls onto an item with its key, in the bar or read before.
    std::vector<TLoadedItem> items;
    QHash<int, int> itemOfSection;
    for (QTreeWidgetItem *link : bar.Links()) {
        TLoadedItem existing;
        existing.Section.Add(QStringLiteral("Name"), TNavBar::Name(link));
        existing.Section.Add(QStringLiteral("Caption"), link->text(0));
        existing.Links << link;
        items.push_back(existing);
    }
    for (const int i : Numbered(sections, QStringLiteral("item"), itemCount)) {
        const TSection &section = sections[QStringLiteral("item%1").arg(i)];
        const QString name = section.Value(QStringLiteral("Name")), caption = section.Value(QStringLiteral("Caption"));
        auto match = std::find_if(items.begin(), items.end(), [&](const TLoadedItem &item) {
            return SameKey(name, caption, item.Section.Value(QStringLiteral("Name")), item.Section.Value(QStringLiteral("Caption")));
        });
        if (match == items.end()) {
            items.push_back({section, {}});
            match = items.end() - 1;
        } else {
            match->Section = section;
        }
        itemOfSection.insert(i, int(match - items.begin()));
    }
    for (const TLoadedItem &item : items)
        for (QTreeWidgetItem *link : item.Links)
            ApplyItem(bar, link, item.Section);

    for (const int g : Numbered(sections, QStringLiteral("group"), groupCount)) {
        const TSection &section = sections[QStringLiteral("group%1").arg(g)];
        const QString name = section.Value(QStringLiteral("Name")), caption = section.Value(QStringLiteral("Caption"));
        QTreeWidgetItem *group = nullptr;
        for (int e = 0; e < bar.GroupCount() && !group; ++e)
            if (SameKey(name, caption, TNavBar::Name(bar.Group(e)), bar.Group(e)->text(0)))
                group = bar.Group(e);
        if (group) {
            qDeleteAll(group->takeChildren());   // the section says which links it shows
            group->setText(0, caption);
            TNavBar::SetTag(group, section.Int(QStringLiteral("Tag"), 0));
        } else {
            group = bar.AddGroup(caption, section.Int(QStringLiteral("Tag"), 0));
        }
        TNavBar::SetName(group, name);
        bar.SetLargeImageIndex(group, section.Int(QStringLiteral("LargeImageIndex"), -1));
        TNavBar::SetKeptKeys(group, KeptOf(section, GroupKeptKeys));
        group->setHidden(section.Int(QStringLiteral("Visible"), 1) == 0);
        group->setExpanded(section.Int(QStringLiteral("Expanded"), 1) != 0);
        const int linkCount = section.Int(QStringLiteral("LinkCount"), 0);
        for (int k = 0; k < linkCount; ++k) {
            const int index = section.Int(QStringLiteral("Link%1ItemIndex").arg(k), -1);
            if (!itemOfSection.contains(index))
                return false;
            ApplyItem(bar, bar.AddLink(group, QString(), 0), items[itemOfSection.value(index)].Section);
        }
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
    return LoadNavigationBarFromSream(bar, stream, false);
}

bool LoadNavigationBarFromSream(TNavBar &ANavBar, const QByteArray &AStream, bool AMakeUniqueNames)
{
    using namespace NavBarStreamDetail;
    QHash<QString, TSection> sections;
    if (!Parse(AStream, sections))
        return false;
    if (AMakeUniqueNames) {
        const TSection layout = sections.value(QStringLiteral("layout"));
        const auto name = [&sections](const QString &prefix, int count) {
            for (const int n : Numbered(sections, prefix, count)) {
                TSection &section = sections[prefix + QString::number(n)];
                if (section.Value(QStringLiteral("Name")).isEmpty())
                    section.Set(QStringLiteral("Name"), section.Value(QStringLiteral("Caption")) + u'_' + section.Name);
            }
        };
        name(QStringLiteral("group"), layout.Int(QStringLiteral("GroupCount"), 0));
        name(QStringLiteral("item"), layout.Int(QStringLiteral("ItemCount"), 0));
    }
    ANavBar.setUpdatesEnabled(false);
    const bool loaded = LoadSections(ANavBar, sections);
    ANavBar.setUpdatesEnabled(true);
    return loaded;
}
