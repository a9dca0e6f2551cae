#include "pages/SkillPage.h"

#include "forms/SkillForm.h"
#include "pages/CellEdit.h"
#include "pages/HelpLabel.h"
#include "pages/MonsterPage.h"
#include "pages/RecordListView.h"
#include "pages/SkillHelp.h"
#include "pages/SkillSchema.h"
#include "shell/ClickLabel.h"
#include "store/CellText.h"
#include "store/RecordListModel.h"
#include "store/RuntimeErrors.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>

SkillPage::SkillPage(PageContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx),
      m_list(std::make_unique<RecordListModel>(ctx.ws.SkillTable, SkillId)),
      m_fields(std::make_unique<FieldBoxes>(SkillSchema, this)) {
    setObjectName(QStringLiteral("TabSheet5"));
    skMID = m_fields->box(SkillMobId);
    skMName = m_fields->box(SkillMobName);
    skSID = m_fields->box(SkillId);
    skCondV = m_fields->box(11);
    for (CellEdit* guarded : {skMID, skMName, skSID})
        guarded->setEnabled(false);
    SkillForm::build(*this);
    SkillList->setRecordModel(m_list.get());
    connectHandlers();
}

SkillPage::~SkillPage() = default;

void SkillPage::connectHandlers() {
    const ErrorCatcher& c = m_ctx.catcher;
    connect(SkillList, &RecordListView::userClicked, this, c.wrap([this] { SkillListClick(); }));
    connect(B_UpdateSkill, &QPushButton::clicked, this, c.wrap([this] { B_UpdateSkillClick(); }));
    connect(B_AddSkill, &QPushButton::clicked, this, c.wrap([this] { B_AddSkillClick(); }));
    connect(B_RemoveSkill, &QPushButton::clicked, this, c.wrap([this] { B_RemoveSkillClick(); }));
    connect(B_SkillAll, &QPushButton::clicked, this, c.wrap([this] { B_SkillAllClick(); }));
    connect(StaticText106, &ClickLabel::clicked, this, c.wrap([this] { StaticText106Click(); }));
    connect(StaticText105, &ClickLabel::clicked, this, c.wrap([this] { StaticText105Click(); }));
    connect(StaticText103, &ClickLabel::clicked, this, c.wrap([this] { StaticText103Click(); }));
    watchFocus(skMID, &SkillPage::skMIDEnter);
    watchFocus(skMName, &SkillPage::skMNameEnter);
    watchFocus(skSID, &SkillPage::skSIDEnter);
    watchFocus(skCondV, &SkillPage::skCondTEnter);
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
                skCondTExit();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Record routines ---

void SkillPage::ShowSkill(int row) {
    m_fields->show(table(), row);
}

void SkillPage::StoreSkill(int row) {
    m_fields->store(table(), row);
}

void SkillPage::FillSkillList(const QByteArray& key) {
    const TMatrix& t = table();
    std::vector<int> rows;
    if (t.last() >= 0) {
        const bool all = QByteArrayView(key) == AllKey;
        if (all)
            rows.reserve(size_t(t.last()) + 1);
        for (int r = 0; r <= t.last(); ++r) {
            if (all || sameCell(t.cell(r, SkillMobId), key))
                rows.push_back(r);
        }
    }
    m_list->appendRows(rows);
    try {
        SkillList->selectPosition(0);
    } catch (const EListError&) {
        m_ctx.ShowError(22);
        return;
    }
    recSkillMax->setText(QString::number(t.last()));
    ShowSkill(m_list->rowOf(SkillList->selectedPosition()));
}

void SkillPage::clearSkillList() {
    m_list->clear();
}

void SkillPage::UnloadSkills() {
    m_list->clear();
    table().reset();
    ShowSkill(0);
}

void SkillPage::SkillListClick() {
    ShowSkill(m_list->rowOf(SkillList->selectedPosition()));
}

// --- Commands ---

bool SkillPage::accept(std::span<const QByteArray> fields) {
    return acceptFields(
        DbKind::Skill, fields, [this](int c) { return m_fields->fieldName(c); }, m_ctx.dialogs);
}

void SkillPage::B_UpdateSkillClick() {
    if (!table().isLoaded())
        return;
    const int position = SkillList->selectedPosition();
    const int row = m_list->rowOf(position);
    const std::vector<QByteArray> values = m_fields->fields();
    if (!accept(values))
        return;
    // The list is not filled again, so an entry that takes its label from the skill ID keeps
    // showing the old one until the next fill.
    const QByteArrayView oldId = table().cell(row, SkillId);
    if (values[SkillId - 1] != oldId &&
        m_list->text(position) == decodeCell(oldId) + QLatin1Char(',') + QString::number(row))
        m_list->keepLabel(row, oldId);
    StoreSkill(row);
}

void SkillPage::B_RemoveSkillClick() {
    if (!table().isLoaded())
        return;
    const int position = SkillList->selectedPosition();
    const int row = m_list->rowOf(position);
    table().markRemoved(row);
    m_list->relabelRemoved(position);
    SkillList->selectPosition(position);
}

void SkillPage::B_AddSkillClick() {
    if (!table().isLoaded()) {
        m_ctx.ShowError(24);
        return;
    }
    const QString number = m_ctx.dialogs.prompt(QStringLiteral("Add a skill"),
                                                QStringLiteral("Enter skill number.\r"), {});
    std::vector<QByteArray> fields(size_t(table().columns() - 1));
    fields[SkillMobId - 1] = m_ctx.monsters->mobID->cell();
    fields[SkillMobName - 1] = m_ctx.monsters->mobDBName->cell();
    fields[SkillId - 1] = number.toUtf8();
    if (!accept(fields))
        return;
    // The number must be a skill ID in use; the new row takes that cell's own bytes.
    const CellMatcher wanted(number);
    bool found = false;
    for (int r = 0; r <= table().last() && !found; ++r) {
        if (wanted.matches(table().cell(r, SkillId))) {
            fields[SkillId - 1] = table().cellBytes(r, SkillId);
            found = true;
        }
    }
    if (!found) {
        m_ctx.ShowError(23);
        return;
    }
    const int row = table().append();
    table().setFields(row, fields);
    const int position = m_list->add(fields[SkillId - 1], row);
    SkillList->selectPosition(position);
    recSkillMax->setText(QString::number(row));
    ShowSkill(row);
}

void SkillPage::B_SkillAllClick() {
    clearSkillList();
    if (!table().isLoaded()) {
        m_ctx.ShowError(25);
        return;
    }
    FillSkillList(AllKey.toByteArray());
}

void SkillPage::StaticText106Click() {
    skMID->setEnabled(true);
    m_ctx.ShowError(20);
}

void SkillPage::StaticText105Click() {
    skMName->setEnabled(true);
    m_ctx.ShowError(20);
}

void SkillPage::StaticText103Click() {
    skSID->setEnabled(true);
    m_ctx.ShowError(20);
}

// --- Field help ---

void SkillPage::skMIDEnter() {
    skDesc->setHelpText(SkillHelp::monsterId());
}

void SkillPage::skMNameEnter() {
    skDesc->setHelpText(SkillHelp::monsterName());
}

void SkillPage::skSIDEnter() {
    skDesc->setHelpText(SkillHelp::skillId());
}

void SkillPage::skCondTEnter() {
    skVal->setHelpText(SkillHelp::conditionKeywords());
}

void SkillPage::skCondTExit() {
    skDesc->setHelpText(QString());
    skVal->setHelpText(QString());
}
