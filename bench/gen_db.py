#!/usr/bin/env python3
"""Writes made-up monster, item or monster skill databases of any size, the same bytes for the
same arguments. Field shapes follow the real files: numbers, names, drop slots naming item IDs,
item scripts in braces with commas and nested blocks, skills naming monster IDs.

    gen_db.py mob|item|skill RECORDS OUT [--seed N] [--mobs N] [--items N]

--mobs and --items give the size of the monster and item ranges that drops and skills refer to
(default: RECORDS). Monster IDs start at 3001, item IDs at 5001.
"""
import argparse
import random

SYLLABLES = ["mos", "ling", "em", "ber", "gro", "vak", "this", "tle", "pel", "quor", "zin",
             "dra", "bel", "kru", "oth", "fen", "wisp", "tar", "wick", "sul", "mar", "bog",
             "nim", "rud", "ka", "lo", "shi", "vel", "tor", "ub"]
ITEM_NOUNS = ["Seed", "Fang", "Shard", "Cloak", "Ring", "Blade", "Tonic", "Scale", "Pebble",
              "Lantern", "Boots", "Helm", "Bow", "Staff", "Herb", "Feather", "Charm", "Shield"]
SKILLS = [(11, "NPC_HIDE"), (24, "NPC_SPRINT"), (56, "NPC_WILDCHARGE"), (81, "NPC_EMBERBREATH"),
          (90, "NPC_STONEHIDE"), (112, "NPC_MISTVEIL"), (136, "NPC_SUMMONKIN"),
          (148, "NPC_BOGGRIP"), (197, "NPC_GRUMBLE"), (203, "NPC_TAILSWIPE")]
STATES = ["idle", "walk", "attack", "chase", "angry", "follow", "dead", "any"]
TARGETS = ["self", "target", "friend", "master"]
CONDITIONS = [("always", "0"), ("myhpltmaxrate", "50"), ("slavele", "3"), ("skillused", "28"),
              ("closedattacked", "0"), ("longrangeattacked", "0"), ("rudeattacked", "0")]
BONUSES = ["bStr", "bAgi", "bVit", "bInt", "bDex", "bLuk", "bAtk", "bDef", "bMdef", "bFlee",
           "bHit", "bCritical", "bMaxHP", "bMaxSP"]


def name(rng, parts):
    return "".join(rng.choice(SYLLABLES) for _ in range(parts)).capitalize()


def mob_name(mid):
    r = random.Random(mid)
    return name(r, r.randint(2, 3))


def unique(db_name, taken):
    candidate, n = db_name, 1
    while candidate in taken:
        n += 1
        candidate = "%s_%d" % (db_name, n)
    taken.add(candidate)
    return candidate


def mob_line(rng, i, items, taken):
    mid = 3001 + i
    nm = mob_name(mid)
    lv = rng.randint(1, 99)
    hp = rng.randint(lv * 20, lv * 400)
    atk1 = rng.randint(lv, lv * 8)
    f = [mid, unique(nm.upper(), taken), nm, lv, hp, rng.randint(0, lv * 5),
         rng.randint(lv, lv * 50), rng.randint(lv, lv * 40), rng.randint(1, 3), atk1,
         atk1 + rng.randint(0, lv * 3), rng.randint(0, 60), rng.randint(0, 60)]
    f += [rng.randint(1, 99) for _ in range(6)]
    f += [10, 12, rng.randint(0, 2), rng.randint(0, 9), rng.choice([2, 4, 6, 8]) * 10 + rng.randint(0, 9),
          rng.choice([0, 1, 129, 133, 137, 141, 145, 181]), rng.randint(100, 400),
          rng.randint(800, 2500), rng.randint(400, 1500), rng.randint(200, 900)]
    for _ in range(8):
        if rng.random() < 0.75:
            f += [5001 + rng.randrange(items), rng.choice([1, 5, 10, 50, 100, 300, 1000, 5000])]
        else:
            f += [0, 0]
    f += [0, 0]
    mvp = rng.random() < 0.05
    f += [rng.randint(1000, 90000) if mvp else 0, 0]
    for _ in range(3):
        if mvp and rng.random() < 0.7:
            f += [5001 + rng.randrange(items), rng.choice([500, 1000, 5500])]
        else:
            f += [0, 0]
    assert len(f) == 55
    return ",".join(map(str, f))


def script(rng, kind):
    if kind == 0:
        return "{}"
    if kind == 1:
        return "{ itemheal rand(%d,%d),%d; }" % (rng.randint(5, 50), rng.randint(50, 300), rng.randint(0, 20))
    b1, b2 = rng.sample(BONUSES, 2)
    if kind == 2:
        return "{ bonus %s,%d; bonus %s,%d; }" % (b1, rng.randint(1, 9), b2, rng.randint(1, 9))
    return ("{ bonus %s,%d; if (getrefine() > %d) { bonus %s,%d; bonus2 bAddRace,%d,%d; } }"
            % (b1, rng.randint(1, 9), rng.randint(4, 9), b2, rng.randint(1, 20),
               rng.randint(0, 9), rng.randint(2, 10)))


def item_line(rng, i, taken):
    iid = 5001 + i
    nm = name(rng, rng.randint(1, 2)) + " " + rng.choice(ITEM_NOUNS)
    typ = rng.choice([0, 2, 3, 4, 5, 10])
    price = rng.randint(1, 500) * 10
    equip = typ in (4, 5)
    f = [iid, unique(nm.replace(" ", "_"), taken), nm, typ, price, price // 2,
         rng.randint(1, 300)]
    f += [rng.randint(10, 180) if typ == 4 else "", rng.randint(1, 12) if typ == 5 else "",
          rng.randint(1, 5) if typ == 4 else "", rng.randint(0, 4) if equip else "",
          rng.choice(["0xFFFFFFFF", "0x000654E2", "0x00000001"]) if equip else "",
          rng.choice([0, 1, 2]) if equip else "", rng.choice([2, 16, 32, 136, 256]) if equip else "",
          rng.randint(1, 4) if typ == 4 else "", rng.randint(1, 90) if equip else "",
          rng.randint(1, 60) if equip else ""]
    use = script(rng, 1) if typ in (0, 2) else "{}"
    eq = script(rng, rng.choice([2, 3])) if equip else "{}"
    f += [use, eq]
    assert len(f) == 19
    return ",".join(map(str, f))


def skill_line(rng, i, mobs):
    mid = 3001 + (i // 3) % mobs
    sid, sname = SKILLS[rng.randrange(len(SKILLS))]
    cond, value = rng.choice(CONDITIONS)
    f = [mid, "%s@%s" % (mob_name(mid), sname), rng.choice(STATES), sid,
         rng.choice([100, 500, 1000, 2000, 5000, 10000]), rng.choice([0, 500, 1000, 3000]),
         rng.choice([5000, 10000, 30000, 60000]), rng.choice(["yes", "no"]), rng.choice(TARGETS),
         cond, value, rng.choice(["", "1", "7"]), "", "", "", "", ""]
    assert len(f) == 17
    return ",".join(map(str, f))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("kind", choices=["mob", "item", "skill"])
    ap.add_argument("records", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--mobs", type=int)
    ap.add_argument("--items", type=int)
    a = ap.parse_args()
    rng = random.Random("%s/%d" % (a.kind, a.seed))
    mobs = a.mobs or a.records
    items = a.items or a.records
    with open(a.out, "w", newline="", encoding="ascii") as out:
        chunk = []
        taken = set()
        for i in range(a.records):
            if a.kind == "mob":
                chunk.append(mob_line(rng, i, items, taken))
            elif a.kind == "item":
                chunk.append(item_line(rng, i, taken))
            else:
                chunk.append(skill_line(rng, i, mobs))
            if len(chunk) == 10000:
                out.write("\r\n".join(chunk) + "\r\n")
                chunk = []
        if chunk:
            out.write("\r\n".join(chunk) + "\r\n")


if __name__ == "__main__":
    main()
