#include "app/skin.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QStyle>
#include <QTabBar>
#include <QWidget>

namespace parvenor {

namespace {

constexpr char skinnedProperty[] = "skinned";
constexpr char tagProperty[] = "tag";

QString readSheet(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Widgets that Qt builds inside a composite control: the line edit and list
// of a combo box, the viewport, scroll bars and their containers of a scroll
// area, the tab bar and page stack of a tab widget, the buttons of a tab bar.
// They look like the control they belong to.
bool isPart(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent || (widget->isWindow() && widget->windowType() != Qt::Popup))
        return false;
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return true;
    if (qobject_cast<const QComboBox *>(parent) || qobject_cast<const QTabBar *>(parent)
        || parent->inherits("QComboBoxPrivateContainer"))
        return true;
    const QString parentName = parent->objectName();
    return parentName == QLatin1String("qt_scrollarea_hcontainer")
           || parentName == QLatin1String("qt_scrollarea_vcontainer");
}

const QWidget *controlOf(const QWidget *widget)
{
    while (isPart(widget))
        widget = widget->parentWidget();
    return widget;
}

// Gives the widget the skinned property it should have; true when it changed.
bool mark(QWidget *widget)
{
    const bool skinned = SkinData::wantsSkin(widget);
    // A window draws the face the skin gives it only when its style is asked
    // to paint its background.
    const Qt::WindowType type = widget->windowType();
    if (skinned && widget->isWindow() && (type == Qt::Window || type == Qt::Dialog))
        widget->setAttribute(Qt::WA_StyledBackground);
    const QVariant current = widget->property(skinnedProperty);
    if (current.isValid() && current.toBool() == skinned)
        return false;
    widget->setProperty(skinnedProperty, skinned);
    return true;
}

// Style sheets read properties when they polish a widget: one whose mark
// changed afterwards is polished again and laid out anew.
void markAgain(QWidget *widget)
{
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.prepend(widget);
    for (QWidget *each : std::as_const(widgets)) {
        if (!mark(each) || !each->testAttribute(Qt::WA_WState_Polished))
            continue;
        each->style()->unpolish(each);
        each->style()->polish(each);
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(each, &styleChange);
        each->update();
    }
}

} // namespace

SkinData::SkinData(QObject *parent)
    : SkinData(QStringLiteral(":/skin/parvenor.qss"), parent)
{
}

SkinData::SkinData(const QString &sheetFile, QObject *parent)
    : QObject(parent)
    , m_sheet(readSheet(sheetFile))
{
    setActive(true);
}

SkinData::~SkinData()
{
    setActive(false);
}

bool SkinData::isActive() const
{
    return m_active;
}

void SkinData::setActive(bool active)
{
    m_active = active;
    if (active && !m_applied)
        apply();
    else if (!active && m_applied)
        remove();
}

bool SkinData::wantsSkin(const QWidget *widget)
{
    const QVariant tag = controlOf(widget)->property(tagProperty);
    return !(tag.isValid() && tag.toInt() == DisableTag);
}

// Marks each widget as it is polished, before the style sheet sees it, and
// again when its tag changes or it moves to another parent.
bool SkinData::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::Polish:
        mark(widget);
        break;
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == tagProperty)
            markAgain(widget);
        break;
    case QEvent::ParentChange:
        // A new widget is marked when it is first polished, once built.
        if (widget->testAttribute(Qt::WA_WState_Polished))
            markAgain(widget);
        break;
    default:
        break;
    }
    return false;
}

// Without a skin that could be read, or without widgets, nothing changes.
//
// Style-sheet propagation is switched on while the skin is applied: with it,
// dropping the sheet takes back only what the sheet set, so fonts and
// palettes that widgets set themselves meanwhile (the editor's font and text
// colour) stay. Otherwise Qt would restore those of the moment each widget
// was first skinned. No rule of the skin sets a font.
void SkinData::apply()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (m_sheet.trimmed().isEmpty() || !application)
        return;
    m_savedPropagation = QCoreApplication::testAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        mark(widget);
    application->installEventFilter(this);
    application->setStyleSheet(m_sheet);
    m_applied = true;
}

void SkinData::remove()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    m_applied = false;
    if (!application)
        return;
    application->removeEventFilter(this);
    if (application->styleSheet() == m_sheet)
        application->setStyleSheet(QString());
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, m_savedPropagation);
}

} // namespace parvenor
