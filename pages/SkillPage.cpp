#include "pages/SkillPage.h"

#include "pages/ListFilter.h"
#include "pages/RecordCommands.h"
#include "pages/SkillHelp.h"
#include "store/format/KindFields.h"
#include "store/format/SkillSchema.h"
#include "store/index/CellIndex.h"
#include "store/io/RuntimeErrors.h"
#include "store/models/RecordListModel.h"
#include "store/query/CellMatcher.h"
#include "store/query/KindFilterFields.h"
#include "store/text/CellText.h"
#include "widgets/CellEdit.h"
#include "widgets/ClickLabel.h"
#include "widgets/HelpLabel.h"
#include "widgets/RecordListView.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>

SkillPage::SkillPage(PageContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_list(std::make_unique<RecordListModel>(
                                       ctx.ws.skills.table(), kindInfo(DbKind::Skill).labelColumn)),
      m_fields(std::make_unique<FieldBoxes>(SkillSchema, this)) {
    setObjectName(QStringLiteral("TabSheet5"));
    // The list holds the skills of one monster (or all): an added skill joins it when it is one
    // of them.
    m_list->follow(ctx.ws.skills, {false, SkillId, [this](int row) {
                                       return m_listKey == AllKey ||
                                              table().cell(row, SkillMobId) == m_listKey;
                                   }});
    ui.setupUi(this, *m_fields);
    for (CellEdit* guarded : {ui.monsterIdBox, ui.monsterNameBox, ui.skillIdBox})
        guarded->setEnabled(false);
    ui.skillList->setRecordModel(m_list.get());
    makeCommands();
    new ListFilter(*ui.skillFilter, *m_list, *ui.skillList, ctx.ws.skills,
                   filterFields(DbKind::Skill), [this] { return m_shownRow; });
    connectHandlers();
}

SkillPage::~SkillPage() = default;

// Update and Remove are the record pages' own, with the skill's texts; the list is not
// filled again after an update.
void SkillPage::makeCommands() {
    m_commands = std::make_unique<RecordCommands>(
        m_ctx,
        RecordCommands::Page{m_ctx.ws.skills, *m_list, *ui.skillList, *m_fields,
                             [this](int row) { showSkill(row); }, [](bool) {},
                             [this] { return m_shownRow; }},
        RecordCommandTexts{.addStep = QStringLiteral("Add a skill %1"),
                           .updateStep = QStringLiteral("Update skill %1"),
                           .removeStep = QStringLiteral("Remove a skill %1"),
                           .updateRelabels = false});
}

void SkillPage::connectHandlers() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(ui.skillList, &RecordListView::userClicked, this, c.wrap([this] { onListClicked(); }));
    connect(ui.updateSkillButton, &QPushButton::clicked, this, c.wrap([this] { onUpdateSkill(); }));
    connect(ui.addSkillButton, &QPushButton::clicked, this, c.wrap([this] { onAddSkill(); }));
    connect(ui.removeSkillButton, &QPushButton::clicked, this, c.wrap([this] { onRemoveSkill(); }));
    connect(ui.showAllButton, &QPushButton::clicked, this, c.wrap([this] { onShowAll(); }));
    connect(ui.monsterIdCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.monsterIdBox); }));
    connect(ui.monsterNameCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.monsterNameBox); }));
    connect(ui.skillIdCaption, &ClickLabel::clicked, this,
            c.wrap([this] { onDangerousFieldLabel(ui.skillIdBox); }));
    watchFocus(ui.monsterIdBox, &SkillPage::showMonsterIdHelp);
    watchFocus(ui.monsterNameBox, &SkillPage::showMonsterNameHelp);
    watchFocus(ui.skillIdBox, &SkillPage::showSkillIdHelp);
    watchFocus(ui.conditionValueBox, &SkillPage::showConditionKeywords);
    followData();
    connect(&m_ctx.links, &PageLinks::monsterShown, this,
            [this](int, bool byClick) { m_ctx.catcher.run([&] { followMonster(byClick); }); });
}

// The page follows its own database and the monster shown on the Monsters page.
void SkillPage::followData() {
    Database& skills = m_ctx.ws.skills;
    const ErrorCatcher& c = m_ctx.catcher;
    // The skills of the monster shown are listed; only a click warns that it has none.
    connect(&skills, &Database::loaded, this,
            c.wrap([this] { fillSkillList(m_ctx.links.shownMonsterId(), false); }));
    connect(&skills, &Database::reset, this, c.wrap([this] {
        m_listKey.clear();
        showSkill(0);
    }));
    connect(&skills, &Database::rowChanged, this, [this](int row) {
        if (row == m_shownRow)
            showSkill(row);
    });
    connect(&skills, &Database::rowsChanged, this, [this](const QList<int>& rows) {
        if (rows.contains(m_shownRow))
            showSkill(m_shownRow);
    });
    connect(&skills, &Database::rowAppended, this,
            [this] { ui.maxCounter->setText(QString::number(table().last())); });
    connect(&skills, &Database::rowDropped, this, [this](int row) { rowDropped(row); });
    connect(&skills, &Database::encodingChanged, this, c.wrap([this] {
        if (m_shownRow >= 0 && m_shownRow <= table().last())
            showRecord(m_shownRow);
    }));
}

void SkillPage::watchFocus(CellEdit* box, void (SkillPage::*onEnter)()) {
    m_helpBoxes.emplace_back(box, onEnter);
    box->installEventFilter(this);
}

bool SkillPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        for (const auto& [box, onEnter] : m_helpBoxes) {
            if (box != watched)
                continue;
            if (event->type() == QEvent::FocusIn) {
                (this->*onEnter)();
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // Another window coming to the front (a message box, a menu) is no exit:
                // the box keeps the focus within the page.
                clearHelp();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Record routines ---

void SkillPage::showSkill(int row) {
    m_shownRow = row;
    // Its entry stays in the list whatever the filter hides, until another skill is shown.
    m_list->pin(row);
    m_fields->show(table(), row);
}

std::vector<int> SkillPage::rowsOf(const QByteArray& key) {
    const TMatrix& t = table();
    if (t.last() < 0)
        return {};
    if (QByteArrayView(key) != AllKey)
        return m_ctx.ws.skills.index({SkillMobId}).rowsHolding(key);
    std::vector<int> rows(size_t(t.last()) + 1);
    for (int r = 0; r <= t.last(); ++r)
        rows[size_t(r)] = r;
    return rows;
}

void SkillPage::fillSkillList(const QByteArray& key, bool warnIfNone) {
    m_listKey = key;
    m_list->appendRows(rowsOf(key));
    if (m_list->count() == 0 && m_list->filtering()) {
        // The filter hides every skill listed: the first is shown, outside the filter.
        m_list->finishPass();
        if (m_list->count() == 0)
            m_list->pin(m_list->firstUnfilteredRow());
    }
    try {
        ui.skillList->selectPosition(0);
    } catch (const EListError&) {
        if (warnIfNone)
            m_ctx.showError(Message::MonsterHasNoSkills);
        return;
    }
    ui.maxCounter->setText(QString::number(table().last()));
    showSkill(m_list->rowOf(ui.skillList->selectedPosition()));
}

void SkillPage::clearSkillList() {
    m_list->clear();
}

// A click in the monster list lists the monster's skills as it always did (message 22 when it has
// none). Any other way of showing another monster lists its skills too, without the message, so
// that the list never shows another monster's skills; a list of all skills stays.
void SkillPage::followMonster(bool byClick) {
    if (!m_ctx.ws.skills.isLoaded())
        return;
    const QByteArray key = m_ctx.links.shownMonsterId();
    if (byClick) {
        clearSkillList();
        fillSkillList(key);
        return;
    }
    if (m_listKey == AllKey || key == m_listKey)
        return;
    clearSkillList();
    m_listKey = key;
    m_list->appendRows(rowsOf(key));
    if (m_list->count() == 0) {
        // No skill of this monster: the boxes show none (the spare row is empty).
        m_fields->show(table(), table().last() + 1);
        m_shownRow = -1;
        return;
    }
    ui.skillList->selectPosition(0);
    showSkill(m_list->rowOf(0));
}

void SkillPage::rowDropped(int row) {
    ui.maxCounter->setText(QString::number(table().last()));
    if (row != m_shownRow)
        return;
    // The list selected the entry that took the gone one's place.
    if (const int selected = ui.skillList->selectedPosition(); selected >= 0) {
        showSkill(m_list->rowOf(selected));
    } else {
        // No skill left in the list: the boxes show none (the spare row is empty).
        showSkill(table().isLoaded() ? table().last() + 1 : 0);
        m_shownRow = -1;
    }
}

void SkillPage::showRecord(int row) {
    if (!m_list->lists(row))
        listSkillsOfMonsterOf(row);
    m_list->pin(row);
    const int position = m_list->positionOf(row);
    if (position >= 0)
        ui.skillList->selectPosition(position);
    showSkill(row);
}

// A skill shown from outside the list (an undo, a finding of the checks) belongs to another
// monster: that monster is shown on the Monsters page, and the list follows it as always. A
// skill of no loaded monster is shown among all skills.
void SkillPage::listSkillsOfMonsterOf(int row) {
    const QByteArray id = table().cellBytes(row, SkillMobId);
    const int monster =
        m_ctx.ws.mobs.isLoaded() ? m_ctx.ws.mobs.index({1}).firstRowHolding(id) : -1;
    if (monster >= 0)
        m_ctx.links.showMonster(monster);
    if (m_list->lists(row))
        return;
    clearSkillList();
    m_listKey = AllKey.toByteArray();
    m_list->appendRows(rowsOf(m_listKey));
}

void SkillPage::onListClicked() {
    showSkill(m_list->rowOf(ui.skillList->selectedPosition()));
}

// --- Commands ---

bool SkillPage::accept(std::span<const QByteArray> fields) {
    return acceptFields(
        DbKind::Skill, fields, [this](int c) { return m_fields->fieldName(c); }, m_ctx.dialogs);
}

QString SkillPage::stepText(const char* command, QByteArrayView monsterName) const {
    return QLatin1String(command) + QLatin1Char(' ') + decodeCell(monsterName, table().encoding());
}

void SkillPage::onUpdateSkill() {
    m_commands->update();
}

void SkillPage::onRemoveSkill() {
    m_commands->remove();
}

void SkillPage::onAddSkill() {
    if (!table().isLoaded()) {
        m_ctx.showError(Message::LoadSkillsFirst);
        return;
    }
    const QString number = m_ctx.dialogs.prompt(QStringLiteral("Add a skill"),
                                                QStringLiteral("Enter skill number.\r"), {});
    std::vector<QByteArray> fields = newSkillFields(number.toUtf8());
    if (!accept(fields))
        return;
    // The number must be a skill ID in use; the new row takes that cell's own bytes.
    const int used = firstRowOfSkill(number);
    if (used < 0) {
        m_ctx.showError(Message::NoSuchSkill);
        return;
    }
    fields[SkillId - 1] = table().cellBytes(used, SkillId);
    const int row = m_ctx.ws.history.append(
        m_ctx.ws.skills, stepText("Add a skill", fields[SkillMobName - 1]), cellsOf(fields));
    showRecord(row);
}

// A skill of the monster shown, with the typed number as its ID and every other field empty.
std::vector<QByteArray> SkillPage::newSkillFields(const QByteArray& number) const {
    std::vector<QByteArray> fields(size_t(table().columns() - 1));
    fields[SkillMobId - 1] = m_ctx.links.shownMonsterId();
    fields[SkillMobName - 1] = m_ctx.links.shownMonsterDbName();
    fields[SkillId - 1] = number;
    return fields;
}

int SkillPage::firstRowOfSkill(const QString& number) const {
    const CellMatcher wanted(number, table().encoding());
    for (int r = 0; r <= table().last(); ++r) {
        if (wanted.matches(table().cell(r, SkillId)))
            return r;
    }
    return -1;
}

Database::Cells SkillPage::cellsOf(const std::vector<QByteArray>& fields) {
    Database::Cells cells;
    for (size_t c = 0; c < fields.size(); ++c)
        cells.emplace_back(int(c) + 1, fields[c]);
    return cells;
}

void SkillPage::onShowAll() {
    clearSkillList();
    if (!table().isLoaded()) {
        m_ctx.showError(Message::LoadSkillsBeforeSorting);
        return;
    }
    fillSkillList(AllKey.toByteArray());
}

void SkillPage::onDangerousFieldLabel(CellEdit* box) {
    box->setEnabled(true);
    m_ctx.showError(Message::DangerousEdit);
}

// --- Field help ---

void SkillPage::showMonsterIdHelp() {
    ui.descriptionHelp->setHelpText(SkillHelp::monsterId());
}

void SkillPage::showMonsterNameHelp() {
    ui.descriptionHelp->setHelpText(SkillHelp::monsterName());
}

void SkillPage::showSkillIdHelp() {
    ui.descriptionHelp->setHelpText(SkillHelp::skillId());
}

void SkillPage::showConditionKeywords() {
    ui.valuesHelp->setHelpText(SkillHelp::conditionKeywords());
}

void SkillPage::clearHelp() {
    ui.descriptionHelp->setHelpText(QString());
    ui.valuesHelp->setHelpText(QString());
}
