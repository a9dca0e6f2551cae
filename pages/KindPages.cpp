/*
 * Builds the page of a kind by using the kind's number as an index into a constant table of
 * factory functions. The lookup itself checks nothing at run time; instead byKind makes the build
 * fail unless row k holds kind k and the table has exactly KindCount rows.
 */
#include "pages/KindPages.h"

#include "pages/ItemPage.h"
#include "pages/MonsterPage.h"
#include "pages/SkillPage.h"
#ifdef TARNWICK_TEST_KIND
#include "tests/kind/ShopPage.h"
#endif

#include <iterator>

namespace {

template <class Page> KindPage* make(PageContext& ctx) {
    return new Page(ctx);
}

struct PageOfKind {
    DbKind kind;
    KindPage* (*make)(PageContext&);
};

// By kind, as the table of kinds.
constexpr PageOfKind Pages[] = {
    {DbKind::Mob, make<MonsterPage>},
    {DbKind::Item, make<ItemPage>},
    {DbKind::Skill, make<SkillPage>},
#ifdef TARNWICK_TEST_KIND
    {DbKind::Shop, make<ShopPage>},
#endif
};

constexpr bool byKind() {
    for (std::size_t k = 0; k < std::size(Pages); ++k) {
        if (std::size_t(Pages[k].kind) != k)
            return false;
    }
    return std::size(Pages) == KindCount;
}
static_assert(byKind(), "every kind has its page, listed in the order of the kinds");

} // namespace

KindPage* makeKindPage(DbKind kind, PageContext& ctx) {
    return Pages[std::size_t(kind)].make(ctx);
}
