/*
 * Merges THEIRS' changes into OURS, record by record, against a common base. Merge::run reads OURS
 * first and matches BASE's records to it by key, then THEIRS' to BASE, or to OURS where the base
 * has none. The tables link records by index, and a line of BASE or THEIRS is copied with its
 * block only where one of them differs from its match or there is no match. After that it picks
 * the records whose place THEIRS decides and walks OURS once, passing unchanged bytes on in long
 * runs, while counts, changes and conflicts go to MergeReport.
 */
#include "store/merge/ThreeWayMerge.h"

#include "store/checks/RecordDiff.h"
#include "store/io/FileIo.h"
#include "store/io/RuntimeErrors.h"
#include "store/merge/KeyGroups.h"
#include "store/merge/MergeLines.h"

#include <algorithm>

namespace {

using S = MergeSide;

// As much of a file's lines that are not ASCII as the encoding detection looks at.
constexpr qsizetype EncodingSample = qsizetype(8) << 20;

// The lines of a block of OURS' bytes, each ended by LF instead of its own line end.
QByteArray normalized(QByteArrayView raw, char lineEnd) {
    // The split must agree with the way LineScanner cuts lines, since the result is compared with
    // blocks gathered from MergeLine::content. One CR before LF belongs to the line end, so
    // "//a\r\n//b" gives "//a\n//b\n"; a last line without an end gets its LF too.
    QByteArray out;
    for (qsizetype from = 0; from < raw.size();) {
        qsizetype stop = raw.indexOf(lineEnd, from);
        if (stop < 0)
            stop = raw.size();
        qsizetype contentEnd = stop;
        if (lineEnd == '\n' && contentEnd > from && raw[contentEnd - 1] == '\r')
            --contentEnd;
        out.append(raw.sliced(from, contentEnd - from));
        out.append('\n');
        from = stop + 1;
    }
    return out;
}

// The lines are copied, as a MergeConflict owns its lines. Each must end in LF, as in the blocks
// of normalized and scanSide.
std::vector<QByteArray> splitLines(QByteArrayView linesEndedByLf) {
    std::vector<QByteArray> lines;
    for (qsizetype from = 0; from < linesEndedByLf.size();) {
        const qsizetype lf = linesEndedByLf.indexOf('\n', from);
        lines.push_back(linesEndedByLf.sliced(from, lf - from).toByteArray());
        from = lf + 1;
    }
    return lines;
}

// What a merge learns of a file besides its records.
struct FileFacts {
    QByteArray trailing;  // the block behind the last record, each line ended by LF
    QByteArray endOfText; // from a Ctrl+Z that ends the text to the end of the file
    bool lastLineEnded = true;
    std::array<qint64, 3> lineEnds{}; // CR LF, LF, CR
    QByteArray sample;                // lines that are not ASCII, for the encoding
    bool crLineEnds = false;
};

void countEnd(FileFacts& facts, QByteArrayView end) {
    if (end == "\r\n")
        ++facts.lineEnds[0];
    else if (end == "\n")
        ++facts.lineEnds[1];
    else if (end == "\r")
        ++facts.lineEnds[2];
}

// As the reader's detection sees the line: with the CR of a CR LF, ended by LF.
void sampleLine(FileFacts& facts, const MergeLine& line) {
    // The size is tested before the line goes in, so the sample may pass the limit by one line,
    // but no line is cut in the middle of a character.
    if (line.high && facts.sample.size() < EncodingSample) {
        facts.sample.append(line.content.data(), line.content.size());
        facts.sample.append(line.end == "\r\n" ? "\r\n" : "\n");
    }
}

// The line end OURS uses most; a file without one takes the other files'.
QByteArray usualLineEnd(std::initializer_list<const FileFacts*> files) {
    // The first file in the list that has a line end decides. Ties go to CR LF, then to LF: counts
    // of 5, 5, 0 give CR LF and 0, 3, 3 give LF.
    for (const FileFacts* f : files) {
        const auto& n = f->lineEnds;
        if (n[0] + n[1] + n[2] == 0)
            continue;
        if (n[0] >= n[1] && n[0] >= n[2])
            return "\r\n";
        return n[1] >= n[2] ? "\n" : "\r";
    }
    return "\r\n";
}

// Reads a file that may come in pieces: its line ends are guessed from the first piece and, if
// the guess was wrong, it is read again.
void scanSource(const MergeSource& source, FileFacts& facts, const std::function<void()>& reset,
                const LineScanner::Sink& sink) {
    // With all the bytes at hand the line end is decided for certain, so one pass is enough and
    // reset is not called; the caller's tables must be fresh.
    if (source.inMemory()) {
        facts.crLineEnds = endsLinesWithCr(source.bytes());
        LineScanner scanner(facts.crLineEnds, sink);
        scanner.feed(source.bytes());
        scanner.finish();
        facts.lastLineEnded = scanner.lastLineEnded();
        return;
    }
    std::optional<bool> cr;
    for (;;) {
        reset();
        facts = FileFacts();
        std::optional<LineScanner> scanner;
        source.read([&](QByteArrayView piece) {
            if (!scanner) {
                facts.crLineEnds = cr.value_or(endsLinesWithCr(piece));
                scanner.emplace(facts.crLineEnds, sink);
            }
            scanner->feed(piece);
        });
        if (!scanner)
            return; // an empty file
        scanner->finish();
        facts.lastLineEnded = scanner->lastLineEnded();
        // A guess of CR fails on any LF; a guess of LF fails when the file has CRs but no LF. A
        // first piece "a\rb" speaks for CR, and an LF in a later piece proves it wrong, so the
        // file is read once more with the other value. The second reading is final, as cr is set
        // by then.
        const bool right =
            facts.crLineEnds ? !scanner->sawLf() : scanner->sawLf() || !scanner->sawCr();
        if (right || cr)
            return;
        cr = !facts.crLineEnds;
    }
}

// A record of OURS: its line in the buffer, the block of lines that hold no record before it.
struct OursRecord {
    // The bytes from blockStart to start are the block; the line follows with length bytes and
    // then its end with endLength, all within m_ours. A record with an empty block has blockStart
    // equal to start.
    qint64 blockStart;
    qint64 start;
    quint32 length;
    quint8 endLength;
    bool plain; // MergeLine::plain
    int group;
    int next = -1; // the next record of OURS with its key
    int base = -1;
    int theirs = -1; // the record of THEIRS with its key (through the base or added on both)
    qint64 line;
};

// A line of BASE or THEIRS the merge needs later: one that differs from OURS (or the base), or
// whose block does.
struct Kept {
    QByteArray content;
    QByteArray block;
    qint64 line = 0;
};

// Links to other tables are indexes, with -1 for none. kept is -1 only when both the line and the
// block equal those of the matched record of OURS and can be read from there.
struct BaseRecord {
    int group;
    int next = -1;
    int ours = -1;
    int theirs = -1;
    int kept = -1;
    bool sameAsOurs = false;      // its line, byte for byte
    bool blockSameAsOurs = false; // its block, line by line
};

// same and blockSame compare with the base's record where base is set, else with that of OURS. A
// record of THEIRS matched with neither leaves both false, so it has a kept entry.
struct TheirsRecord {
    int base = -1;
    int ours = -1;
    int kept = -1;
    bool same = false;      // the same line as the base's (or OURS', added on both sides)
    bool blockSame = false; // the same block
};

// Holds the state of one merge. The scans fill the tables of lines that later steps only read, so
// the views that baseContent and theirsContent give stay valid while the result is written.
class Merge {
public:
    Merge(const MergeOptions& options, QByteArrayView ours, MergeOutput& out, MergeReport& report)
        : m_options(options), m_key(mergeKeyOf(options.kind)), m_ours(ours), m_out(out),
          m_report(report) {}

    MergeStats run(const MergeSource& base, const MergeSource& theirs) {
        // Each scan matches against the tables of the one before, so the order is fixed. The
        // encodings need the samples of all three files, and m_texts must be set before place,
        // which compares values through it. The line end is set before write puts out the first
        // new line.
        scanOurs();
        scanBase(base);
        scanTheirs(theirs);
        const auto encodingOf = [&](const FileFacts& f) {
            return m_options.encoding.value_or(detectEncoding(f.sample));
        };
        m_stats.encodings = {encodingOf(m_baseFacts), encodingOf(m_oursFacts),
                             encodingOf(m_theirsFacts)};
        m_texts.emplace(m_options.kind, m_stats.encodings);
        m_report.filesRead(m_stats);
        m_out.setLineEnd(usualLineEnd({&m_oursFacts, &m_theirsFacts, &m_baseFacts}));
        reportSharedKeys();
        findMoves();
        place();
        write();
        return m_stats;
    }

private:
    // --- Reading the three files ---

    void noteMarker(MergeSide side, const MergeLine& line) {
        // Lines count from 1, so 0 means that no marker was found yet, and only the first one is
        // recorded.
        qint64& first = m_stats.conflictLines[size_t(side)];
        if (first == 0 && ConflictMarkers::markerOf(line.content) == ConflictMarkers::Marker::Ours)
            first = line.number;
    }

    // A new group gets an entry in both cursor vectors, so that its number stays a valid index in
    // them; -1 says that no record of the key waits to be matched.
    int groupOfKey(QByteArrayView key) {
        bool fresh = false;
        const int g = m_groups.groupOf(key, &fresh);
        if (fresh) {
            m_oursCursor.push_back(-1);
            m_baseCursor.push_back(-1);
        }
        return g;
    }

    // Each record of OURS gets its key's group. The lookups are started some records ahead, so
    // that the table's memory arrives while the records before are handled.
    void groupOursKeys() {
        const size_t n = m_records.size();
        m_groups.reserve(qsizetype(n));
        m_oursCursor.reserve(n);
        m_baseCursor.reserve(n);
        std::vector<quint32> hashes(n);
        // The hashes are taken in a pass of their own, since the next loop needs the hash of a
        // record 16 places ahead: while record 0 is looked up, the memory for record 16 is already
        // asked for.
        for (size_t o = 0; o < n; ++o)
            hashes[o] = KeyGroups::hashOf(oursKey(int(o)));
        constexpr size_t Ahead = 16;
        for (size_t o = 0; o < n; ++o) {
            if (o + Ahead < n)
                m_groups.prefetch(hashes[o + Ahead]);
            bool fresh = false;
            m_records[o].group = m_groups.groupOf(oursKey(int(o)), hashes[o], &fresh);
            if (fresh) {
                m_oursCursor.push_back(-1);
                m_baseCursor.push_back(-1);
            }
        }
    }

    QByteArrayView oursKey(int o) {
        // The view may point into m_oursKeyScratch and is good until the next call. That buffer is
        // apart from m_keyScratch because matchOurs compares this key with one that may lie there.
        return keyOfLine(m_key, oursContent(o), m_records[size_t(o)].plain, m_oursKeyScratch);
    }

    // The record of OURS a record of BASE goes with: the next unmatched one of its key. Most
    // records stand in the same order in both, so the record after the last one matched is
    // tried first, without a lookup.
    int matchOurs(QByteArrayView key, int* group) {
        // An equal key is not enough: the cursor must name the predicted record too, or an earlier
        // one of the key would be passed over. With OURS A, B, A and BASE B, A, the B matches
        // record 1 and the prediction becomes 2; record 2 has key A, but A's cursor still stands
        // at 0, so the lookup below returns 0.
        const int predicted = m_nextOurs;
        if (predicted < int(m_records.size()) && oursKey(predicted) == key) {
            const int g = m_records[size_t(predicted)].group;
            if (m_oursCursor[size_t(g)] == predicted) {
                *group = g;
                return predicted;
            }
        }
        *group = groupOfKey(key);
        return m_oursCursor[size_t(*group)];
    }

    // The record of BASE a record of THEIRS goes with, the same way.
    int matchBase(QByteArrayView key, int* group) {
        // The cursor must name the predicted record for the same reason as in matchOurs: an
        // earlier record of the key that is still unmatched comes first.
        const int predicted = m_nextBase;
        if (predicted < int(m_base.size())) {
            const int g = m_base[size_t(predicted)].group;
            if (m_groups.key(g) == key && m_baseCursor[size_t(g)] == predicted) {
                *group = g;
                return predicted;
            }
        }
        *group = groupOfKey(key);
        return m_baseCursor[size_t(*group)];
    }

    void scanOurs() {
        FileFacts& facts = m_oursFacts;
        facts.crLineEnds = endsLinesWithCr(m_ours);
        m_oursLineEnd = facts.crLineEnds ? '\r' : '\n';
        m_records.reserve(size_t(m_ours.size() / 128 + 16));
        qint64 blockStart = 0;
        LineScanner scanner(facts.crLineEnds, [&](const MergeLine& line) {
            countEnd(facts, line.end);
            sampleLine(facts, line);
            if (line.kind == MergeLine::EndOfText) {
                facts.endOfText = line.content.toByteArray();
                // OURS' text ends here: the bytes from this offset on are no part of the trailing
                // block and are decided apart, by endOfText.
                m_oursTextEnd = line.offset;
                return;
            }
            // A note needs no entry: it lies between blockStart and the start of the next record,
            // or in the trailing block.
            if (line.kind != MergeLine::Record)
                return;
            noteMarker(S::Ours, line);
            OursRecord r{blockStart,
                         line.offset,
                         quint32(line.content.size()),
                         quint8(line.end.size()),
                         line.plain,
                         -1,
                         -1,
                         -1,
                         -1,
                         line.number};
            m_records.push_back(r);
            blockStart = line.offset + line.content.size() + line.end.size();
        });
        scanner.feed(m_ours);
        scanner.finish();
        facts.lastLineEnded = scanner.lastLineEnded();
        m_oursLastEnded = facts.lastLineEnded;
        if (m_oursTextEnd < 0)
            m_oursTextEnd = m_ours.size();
        m_oursTrailingStart = blockStart;
        facts.trailing = normalized(trailingRaw(), m_oursLineEnd);
        groupOursKeys();
        // Each key's records in file order; the cursor names the first not yet matched.
        for (int o = int(m_records.size()) - 1; o >= 0; --o) {
            // Walking back, each record points to the head found so far and becomes the head. For
            // a key at records 3 and 7, record 7 gets next -1, record 3 gets next 7, and the
            // cursor ends at 3.
            int& head = m_oursCursor[size_t(m_records[size_t(o)].group)];
            m_records[size_t(o)].next = head;
            head = o;
        }
    }

    QByteArrayView oursContent(int o) const {
        const OursRecord& r = m_records[size_t(o)];
        return m_ours.sliced(r.start, r.length);
    }
    QByteArrayView oursBlockRaw(int o) const {
        const OursRecord& r = m_records[size_t(o)];
        return m_ours.sliced(r.blockStart, r.start - r.blockStart);
    }
    QByteArray oursBlock(int o) const { return normalized(oursBlockRaw(o), m_oursLineEnd); }
    QByteArrayView trailingRaw() const {
        return m_ours.sliced(m_oursTrailingStart, m_oursTextEnd - m_oursTrailingStart);
    }
    bool oursBlockEquals(int o, QByteArrayView block) const {
        const OursRecord& r = m_records[size_t(o)];
        if (r.blockStart == r.start)
            return block.isEmpty();
        return !block.isEmpty() && oursBlock(o) == block;
    }

    int keep(QByteArrayView content, const QByteArray& block, qint64 line) {
        m_kept.push_back({content.toByteArray(), block, line});
        return int(m_kept.size() - 1);
    }

    // A side's lines one by one: notes gather into the block of the record that follows.
    template <class OnRecord>
    void scanSide(MergeSide side, const MergeSource& source, FileFacts& facts,
                  const std::function<void()>& reset, OnRecord onRecord) {
        QByteArray block;
        scanSource(
            source, facts,
            [&] {
                reset();
                block.clear();
                m_stats.conflictLines[size_t(side)] = 0;
            },
            [&](const MergeLine& line) {
                countEnd(facts, line.end);
                sampleLine(facts, line);
                if (line.kind == MergeLine::EndOfText) {
                    facts.endOfText = line.content.toByteArray();
                } else if (line.kind == MergeLine::Note) {
                    block.append(line.content.data(), line.content.size());
                    block.append('\n');
                } else {
                    noteMarker(side, line);
                    onRecord(line, block);
                    block.clear();
                }
            });
        // Notes after the last record are left in block, and a Ctrl+Z does not clear them. This
        // waits for scanSource to end, since that sets facts anew for each reading of a file.
        facts.trailing = block;
    }

    void scanBase(const MergeSource& source) {
        const auto reset = [&] {
            // Undoes an earlier reading with the wrong line ends. Matching does not alter the next
            // links of OURS, so setting each head again, from the back so that the lowest index
            // wins, restores the queues. Groups which that reading created stay, with cursor -1.
            m_base.clear();
            m_kept.clear();
            m_nextOurs = 0;
            for (OursRecord& r : m_records)
                r.base = -1;
            std::fill(m_oursCursor.begin(), m_oursCursor.end(), -1);
            for (int o = int(m_records.size()) - 1; o >= 0; --o)
                m_oursCursor[size_t(m_records[size_t(o)].group)] = o;
        };
        scanSide(S::Base, source, m_baseFacts, reset,
                 [&](const MergeLine& line, const QByteArray& block) {
                     BaseRecord b{-1};
                     const QByteArrayView key =
                         keyOfLine(m_key, line.content, line.plain, m_keyScratch);
                     const int o = matchOurs(key, &b.group);
                     if (o >= 0) {
                         m_nextOurs = o + 1;
                         // The key's cursor moves on, so records that share a key pair up in file
                         // order: the second of BASE goes with the second of OURS.
                         m_oursCursor[size_t(b.group)] = m_records[size_t(o)].next;
                         m_records[size_t(o)].base = int(m_base.size());
                         b.ours = o;
                         b.sameAsOurs = oursContent(o) == line.content;
                         b.blockSameAsOurs = oursBlockEquals(o, block);
                     }
                     // One entry holds both the line and the block, even when only one of them
                     // differs; the two flags tell which can be read from OURS.
                     if (!b.sameAsOurs || !b.blockSameAsOurs)
                         b.kept = keep(line.content, block, line.number);
                     m_base.push_back(b);
                 });
        // THEIRS will be matched with BASE as BASE was with OURS, so BASE gets the same queues,
        // once all its records are known.
        m_baseCursor.assign(m_baseCursor.size(), -1);
        m_baseCursor.resize(size_t(m_groups.size()), -1);
        for (int b = int(m_base.size()) - 1; b >= 0; --b) {
            int& head = m_baseCursor[size_t(m_base[size_t(b)].group)];
            m_base[size_t(b)].next = head;
            head = b;
        }
    }

    QByteArrayView baseContent(int b) const {
        const BaseRecord& r = m_base[size_t(b)];
        return r.sameAsOurs ? oursContent(r.ours) : QByteArrayView(m_kept[size_t(r.kept)].content);
    }
    QByteArray baseBlock(int b) const {
        const BaseRecord& r = m_base[size_t(b)];
        return r.blockSameAsOurs ? oursBlock(r.ours) : m_kept[size_t(r.kept)].block;
    }

    void scanTheirs(const MergeSource& source) {
        // The cursors as BASE left them, for a second reading.
        const std::vector<int> oursCursor = m_oursCursor;
        const std::vector<int> baseCursor = m_baseCursor;
        const size_t keptBefore = m_kept.size();
        const auto reset = [&] {
            m_theirs.clear();
            m_nextBase = 0;
            // Drops what an earlier reading of THEIRS kept, while BASE's entries before it keep
            // their indexes.
            m_kept.resize(keptBefore);
            m_oursCursor = oursCursor;
            m_baseCursor = baseCursor;
            // An earlier reading may have added groups, for which the saved cursors have no entry
            // yet.
            m_oursCursor.resize(size_t(m_groups.size()), -1);
            m_baseCursor.resize(size_t(m_groups.size()), -1);
            for (OursRecord& r : m_records)
                r.theirs = -1;
            for (BaseRecord& r : m_base)
                r.theirs = -1;
        };
        scanSide(S::Theirs, source, m_theirsFacts, reset,
                 [&](const MergeLine& line, const QByteArray& block) { takeTheirs(line, block); });
    }

    void takeTheirs(const MergeLine& line, const QByteArray& block) {
        int g = -1;
        const int t = int(m_theirs.size());
        TheirsRecord r;
        // The base comes first: only when it has no unmatched record of the key left does one that
        // both sides added come into question. By then OURS' cursor has passed the records matched
        // with BASE. matchBase sets g in either case, so the second branch can use it.
        if (const int b = matchBase(keyOfLine(m_key, line.content, line.plain, m_keyScratch), &g);
            b >= 0) {
            m_nextBase = b + 1;
            m_baseCursor[size_t(g)] = m_base[size_t(b)].next;
            m_base[size_t(b)].theirs = t;
            r.base = b;
            r.ours = m_base[size_t(b)].ours;
            r.same = baseContent(b) == line.content;
            const BaseRecord& br = m_base[size_t(b)];
            r.blockSame = br.blockSameAsOurs ? oursBlockEquals(br.ours, block)
                                             : m_kept[size_t(br.kept)].block == block;
        } else if (const int o = m_oursCursor[size_t(g)]; o >= 0) {
            // Added on both sides.
            m_oursCursor[size_t(g)] = m_records[size_t(o)].next;
            m_records[size_t(o)].theirs = t;
            r.ours = o;
            r.same = oursContent(o) == line.content;
            r.blockSame = oursBlockEquals(o, block);
        }
        if (!r.same || !r.blockSame)
            r.kept = keep(line.content, block, line.number);
        m_theirs.push_back(r);
    }

    QByteArrayView theirsContent(int t) const {
        const TheirsRecord& r = m_theirs[size_t(t)];
        // Without a kept entry the record equals the one it was matched with: the base's, or OURS'
        // where there is no base.
        if (r.kept >= 0)
            return m_kept[size_t(r.kept)].content;
        return r.base >= 0 ? baseContent(r.base) : oursContent(r.ours);
    }
    QByteArray theirsBlock(int t) const {
        const TheirsRecord& r = m_theirs[size_t(t)];
        if (r.kept >= 0)
            return m_kept[size_t(r.kept)].block;
        return r.base >= 0 ? baseBlock(r.base) : oursBlock(r.ours);
    }
    qint64 theirsLine(int t) const {
        const TheirsRecord& r = m_theirs[size_t(t)];
        return r.kept >= 0 ? m_kept[size_t(r.kept)].line : 0;
    }
    int theirsOf(int o) const {
        const OursRecord& r = m_records[size_t(o)];
        // OursRecord::theirs is set by takeTheirs only where no base record matched; otherwise the
        // link runs through the base.
        return r.base >= 0 ? m_base[size_t(r.base)].theirs : r.theirs;
    }

    void reportSharedKeys() {
        std::vector<std::array<int, 3>> counts(size_t(m_groups.size()));
        for (const OursRecord& r : m_records)
            ++counts[size_t(r.group)][size_t(S::Ours)];
        std::vector<bool> differs(size_t(m_groups.size()), false);
        for (const BaseRecord& r : m_base) {
            ++counts[size_t(r.group)][size_t(S::Base)];
            // True for the same bytes on all three sides. A key that each file holds twice with
            // equal lines gives counts 2, 2, 2 and no difference, and is not reported; counts 2,
            // 1, 1 are.
            const bool same = r.sameAsOurs && r.theirs >= 0 && m_theirs[size_t(r.theirs)].same;
            if (!same)
                differs[size_t(r.group)] = true;
        }
        for (size_t t = 0; t < m_theirs.size(); ++t) {
            const TheirsRecord& r = m_theirs[t];
            const int g = r.base >= 0   ? m_base[size_t(r.base)].group
                          : r.ours >= 0 ? m_records[size_t(r.ours)].group
                                        : -1;
            if (g >= 0)
                ++counts[size_t(g)][size_t(S::Theirs)];
        }
        // A key THEIRS alone holds more than once: its records are all added.
        for (size_t g = 0; g < counts.size(); ++g) {
            const std::array<int, 3>& n = counts[g];
            const bool shared = n[0] > 1 || n[1] > 1 || n[2] > 1;
            if (shared && (differs[g] || n[0] != n[1] || n[1] != n[2]))
                m_report.sharedKey(m_groups.key(int(g)), n);
        }
    }

    // --- Order ---

    // A record THEIRS moved and OURS did not goes where THEIRS put it.
    void findMoves() {
        // Both orders are lists of base indexes, so an untouched order rises. For base records 0,
        // 1, 2 that THEIRS has as 2, 0, 1, where longestInOrder keeps 0 and 1, record 2 counts as
        // moved.
        std::vector<int> oursOrder;
        std::vector<int> oursAt;
        for (size_t o = 0; o < m_records.size(); ++o) {
            if (m_records[o].base >= 0) {
                oursOrder.push_back(m_records[o].base);
                oursAt.push_back(int(o));
            }
        }
        const std::vector<bool> oursKept = longestInOrder(oursOrder);
        std::vector<int> theirsOrder;
        std::vector<int> theirsAt;
        for (size_t t = 0; t < m_theirs.size(); ++t) {
            if (m_theirs[t].base >= 0) {
                theirsOrder.push_back(m_theirs[t].base);
                theirsAt.push_back(int(t));
            }
        }
        const std::vector<bool> theirsKept = longestInOrder(theirsOrder);
        std::vector<bool> movedByUs(m_base.size(), false);
        for (size_t i = 0; i < oursAt.size(); ++i)
            movedByUs[size_t(oursOrder[i])] = !oursKept[i];
        m_displaced.assign(m_records.size(), false);
        for (size_t i = 0; i < theirsAt.size(); ++i) {
            const int b = theirsOrder[i];
            const int o = m_base[size_t(b)].ours;
            // A record that both sides moved stays where OURS has it, and one that OURS removed
            // has no place to leave.
            if (!theirsKept[i] && o >= 0 && !movedByUs[size_t(b)])
                m_displaced[size_t(o)] = true;
        }
    }

    bool unchangedByTheirs(int t) const {
        const TheirsRecord& r = m_theirs[size_t(t)];
        // Where same is false this needs a base record, so place tests r.base first. The second
        // test catches a line whose bytes differ but whose values read the same in each file's
        // encoding.
        return r.same ||
               sameRecord(*m_texts, baseContent(r.base), S::Base, theirsContent(t), S::Theirs);
    }

    // Which records of THEIRS go where THEIRS has them: those it added, moved, or changed where
    // OURS removed them. Each follows the record before it in THEIRS that the result holds.
    void place() {
        // The anchor is the last record met that stays where OURS has it. Placed records do not
        // become anchors: with THEIRS A, X, Y, B and A at OURS' 0, the added X and Y both get
        // anchor 0 and come out after A in that order.
        int anchor = -1;
        for (size_t t = 0; t < m_theirs.size(); ++t) {
            const TheirsRecord& r = m_theirs[t];
            if (r.ours >= 0) {
                if (m_displaced[size_t(r.ours)])
                    m_placed.push_back({anchor, int(t)});
                else
                    anchor = r.ours;
            } else if (r.base < 0 || !unchangedByTheirs(int(t))) {
                // A record that OURS removed and THEIRS left alone does not get here, so OURS'
                // removal stands.
                m_placed.push_back({anchor, int(t)});
            }
        }
        // write goes through m_placed once with rising anchors, so it must be sorted, and stably,
        // so that records with one anchor keep THEIRS' order.
        std::stable_sort(m_placed.begin(), m_placed.end(),
                         [](const Placed& a, const Placed& b) { return a.anchor < b.anchor; });
    }

    // --- Writing the result ---

    // OURS' bytes that stay are written in runs as long as they go.
    void keepRaw(qint64 from, qint64 to) {
        if (from == to)
            return;
        // A range that begins where the run ends joins it: 0 to 40 and then 40 to 90 become a
        // single keep of 90 bytes.
        if (m_runTo != from) {
            flush();
            m_runFrom = from;
        }
        m_runTo = to;
    }
    void flush() {
        // Must run before anything else goes to m_out, or OURS' earlier bytes would come out after
        // it.
        if (m_runFrom == m_runTo)
            return;
        m_out.keep(m_ours.sliced(m_runFrom, m_runTo - m_runFrom), endLengthBefore(m_runTo));
        m_runFrom = m_runTo = -1;
    }
    // The length of the line end that ends OURS' bytes before `at`, a line's end.
    qsizetype endLengthBefore(qint64 at) const {
        if (at == m_ours.size() && !m_oursLastEnded)
            return 0;
        if (m_oursLineEnd == '\r')
            return 1;
        // For "a\r\n", at is 3 and byte 1 is CR, so the end has 2 bytes. The test on at covers an
        // LF that is the file's first byte.
        return at >= 2 && m_ours[at - 2] == '\r' ? 2 : 1;
    }

    void write() {
        size_t next = 0;
        const auto writePlaced = [&](int anchor) {
            for (; next < m_placed.size() && m_placed[next].anchor == anchor; ++next)
                writePlacedRecord(m_placed[next].theirs, anchor);
        };
        writePlaced(-1);
        for (int o = 0; o < int(m_records.size()); ++o) {
            if (!m_displaced[size_t(o)])
                writeOurs(o);
            writePlaced(o);
        }
        writeTrailing();
        // finish settles the end of the last line, so the last run must have gone out before it.
        flush();
        m_out.finish(
            threeWay(m_baseFacts.lastLineEnded, m_oursLastEnded, m_theirsFacts.lastLineEnded),
            endOfText());
    }

    template <class T> static T threeWay(const T& base, const T& ours, const T& theirs) {
        // For a bool this leaves no conflict: if OURS differs from the base, THEIRS equals one of
        // them. Base true, OURS true and THEIRS false give false.
        return ours == base ? theirs : ours;
    }

    QByteArray endOfText() {
        const QByteArray& b = m_baseFacts.endOfText;
        const QByteArray& o = m_oursFacts.endOfText;
        const QByteArray& t = m_theirsFacts.endOfText;
        if (t == b || o == t)
            return o;
        if (o == b)
            return t;
        MergeConflict c;
        c.kind = MergeConflict::EndOfText;
        // Counted and reported but not written between markers: OURS' bytes are returned, for
        // finish to put at the very end.
        conflict(c, false);
        return o;
    }

    void conflict(const MergeConflict& c, bool written = true) {
        ++m_stats.conflicts;
        m_report.conflict(c);
        if (written) {
            flush();
            m_out.conflict(c);
        }
    }

    // The block before OURS' record o, or its conflict. theirs: THEIRS' block, or none when the
    // record is not there.
    void writeBlock(int o, const QByteArray* base, const QByteArray* theirs) {
        // A missing side counts as an empty block, so a block whose record THEIRS removed looks
        // deleted to mergeBlock.
        const QByteArray empty;
        const QByteArray ours = oursBlock(o);
        const BlockOutcome out =
            mergeBlock(*m_texts, base ? *base : empty, ours, theirs ? *theirs : empty);
        const OursRecord& r = m_records[size_t(o)];
        switch (out.kind) {
        case BlockOutcome::Ours:
            // OURS' raw bytes go out, not the normalized copy, so the lines keep their own ends.
            keepRaw(r.blockStart, r.start);
            return;
        case BlockOutcome::Theirs:
            flush();
            m_out.lines(out.theirs);
            listLines(oursContent(o), r.line);
            return;
        case BlockOutcome::Conflict: {
            MergeConflict c;
            c.kind = MergeConflict::Lines;
            c.lines = {splitLines(base ? *base : empty), splitLines(ours),
                       splitLines(theirs ? *theirs : empty)};
            c.record = oursContent(o).toByteArray();
            c.oursLine = r.line;
            conflict(c);
            return;
        }
        }
    }

    void listLines(QByteArrayView record, qint64 line) {
        if (!m_options.listChanges)
            return;
        MergeChange ch;
        ch.kind = MergeChange::Lines;
        ch.record = record.toByteArray();
        ch.line = line;
        m_report.change(ch);
    }

    // OURS' record o where it stands, or where THEIRS moved it (anchor).
    void writeOurs(int o, std::optional<int> movedAfter = std::nullopt) {
        const OursRecord& r = m_records[size_t(o)];
        const int b = r.base;
        const int t = theirsOf(o);
        // True when the block can stay as it is: with a base, all three blocks are equal; without
        // one, THEIRS' equals OURS' or THEIRS lacks the record.
        const bool blocksSame = (b < 0 || m_base[size_t(b)].blockSameAsOurs) &&
                                (t < 0 ? b < 0 : m_theirs[size_t(t)].blockSame);
        if (b >= 0 && t < 0) {
            writeRemovedByTheirs(o);
            return;
        }
        if (blocksSame) {
            keepRaw(r.blockStart, r.start);
        } else {
            const QByteArray base = b >= 0 ? baseBlock(b) : QByteArray();
            const QByteArray theirs = t >= 0 ? theirsBlock(t) : oursBlock(o);
            writeBlock(o, &base, &theirs);
        }
        if (t < 0) {
            if (m_options.twoWay)
                writeOneSided(oursContent(o), S::Ours, r.line);
            else
                keepRecord(o);
            return;
        }
        const bool same = m_theirs[size_t(t)].same;
        QByteArrayView baseLine;
        if (b >= 0)
            baseLine = baseContent(b);
        // OURS' line stands when THEIRS left the base's line alone, when a record without a base
        // is the same on both sides, or when both changed the record to the same bytes.
        if (same ||
            (b >= 0 && !m_base[size_t(b)].sameAsOurs && theirsContent(t) == oursContent(o))) {
            keepRecord(o, movedAfter);
            return;
        }
        // OURS left the line alone and THEIRS' bytes fit as they are, so the line is taken without
        // merging its fields; with another encoding mergeRecord must convert it.
        if (b >= 0 && m_base[size_t(b)].sameAsOurs && m_texts->sameAsOurs(S::Theirs)) {
            takeTheirs(o, t, movedAfter);
            return;
        }
        const RecordOutcome outcome =
            mergeRecord(*m_texts, b >= 0 ? &baseLine : nullptr, oursContent(o), theirsContent(t));
        writeOutcome(o, t, b, outcome, movedAfter);
    }

    QByteArrayView oursEnd(int o) const {
        const OursRecord& r = m_records[size_t(o)];
        return m_ours.sliced(r.start + r.length, r.endLength);
    }

    void keepRecord(int o, std::optional<int> movedAfter = std::nullopt) {
        const OursRecord& r = m_records[size_t(o)];
        keepRaw(r.start, r.start + r.length + r.endLength);
        if (movedAfter)
            listMove(o, oursContent(o), *movedAfter);
    }

    void listMove(int o, QByteArrayView after, int anchor) {
        // Counted even when changes are not listed. An anchor of 0 in the change means the start
        // of the file, as lines count from 1.
        ++m_stats.moved;
        if (!m_options.listChanges)
            return;
        MergeChange ch;
        ch.kind = MergeChange::Moved;
        ch.before = oursContent(o).toByteArray();
        ch.after = after.toByteArray();
        ch.line = m_records[size_t(o)].line;
        ch.anchor = anchor >= 0 ? m_records[size_t(anchor)].line : 0;
        m_report.change(ch);
    }

    void listChanged(int o, QByteArrayView after, std::vector<int> columns) {
        ++m_stats.changed;
        if (!m_options.listChanges)
            return;
        MergeChange ch;
        ch.kind = MergeChange::Changed;
        ch.before = oursContent(o).toByteArray();
        ch.after = after.toByteArray();
        ch.columns = std::move(columns);
        ch.line = m_records[size_t(o)].line;
        m_report.change(ch);
    }

    // The new line takes the end of the line it replaces; where that had none, MergeOutput::line
    // falls back to the usual end and finish decides whether it is written.
    void replaceLine(int o, QByteArrayView line) {
        flush();
        m_out.line(line, oursEnd(o));
    }

    // OURS kept the record as the base had it and THEIRS changed it, in the same encoding.
    void takeTheirs(int o, int t, std::optional<int> movedAfter) {
        const QByteArrayView line = theirsContent(t);
        replaceLine(o, line);
        // A record both moved and changed counts as moved only. The columns are worked out just
        // for a listing, so without one the count goes up here, not in listChanged.
        if (movedAfter)
            listMove(o, line, *movedAfter);
        else if (m_options.listChanges)
            listChanged(o, line,
                        changedColumns(*m_texts, oursContent(o), S::Ours, line, S::Theirs));
        else
            ++m_stats.changed;
    }

    void writeOutcome(int o, int t, int b, const RecordOutcome& outcome,
                      std::optional<int> movedAfter) {
        switch (outcome.kind) {
        // Comes up when THEIRS' bytes differ but the merge takes nothing from them, such as the
        // same text in another encoding.
        case RecordOutcome::KeepOurs:
            keepRecord(o, movedAfter);
            return;
        case RecordOutcome::TakeTheirs:
        case RecordOutcome::Compose: {
            const QByteArrayView line = outcome.kind == RecordOutcome::TakeTheirs
                                            ? theirsContent(t)
                                            : QByteArrayView(outcome.line);
            replaceLine(o, line);
            if (movedAfter)
                listMove(o, line, *movedAfter);
            else
                listChanged(o, line, outcome.fromTheirs);
            return;
        }
        case RecordOutcome::Conflict: {
            // A conflict counts neither as a change nor as a move, even when the record is written
            // at a place THEIRS chose.
            MergeConflict c;
            c.kind = MergeConflict::Fields;
            c.hasBase = b >= 0;
            if (b >= 0)
                c.lines[size_t(S::Base)] = {baseContent(b).toByteArray()};
            c.lines[size_t(S::Ours)] = {outcome.line};
            c.lines[size_t(S::Theirs)] = {outcome.theirsLine};
            c.clashes = outcome.clashes;
            c.record = oursContent(o).toByteArray();
            c.oursLine = m_records[size_t(o)].line;
            c.theirsLine = theirsLine(t);
            conflict(c);
            return;
        }
        }
    }

    // THEIRS removed the record: it goes when OURS kept it as it was, else it is a conflict.
    void writeRemovedByTheirs(int o) {
        const OursRecord& r = m_records[size_t(o)];
        const int b = r.base;
        const bool unchanged =
            m_base[size_t(b)].sameAsOurs ||
            sameRecord(*m_texts, baseContent(b), S::Base, oursContent(o), S::Ours);
        if (unchanged) {
            const QByteArray base = baseBlock(b);
            const QByteArray none;
            // With nothing on THEIRS' side, lines before the record that OURS left as the base had
            // them go with it; lines OURS rewrote become a conflict; and lines OURS added where
            // the base had none stay.
            writeBlock(o, &base, &none);
            ++m_stats.removed;
            if (m_options.listChanges) {
                MergeChange ch;
                ch.kind = MergeChange::Removed;
                ch.before = oursContent(o).toByteArray();
                ch.line = r.line;
                m_report.change(ch);
            }
            return;
        }
        // The lines before it stay with it.
        keepRaw(r.blockStart, r.start);
        MergeConflict c;
        c.kind = MergeConflict::RemovedInTheirs;
        c.lines[size_t(S::Base)] = {baseContent(b).toByteArray()};
        c.lines[size_t(S::Ours)] = {oursContent(o).toByteArray()};
        c.record = c.lines[size_t(S::Ours)].front();
        c.oursLine = r.line;
        conflict(c);
    }

    void writePlacedRecord(int t, int anchor) {
        const TheirsRecord& r = m_theirs[size_t(t)];
        if (r.ours >= 0) {
            // A moved record is merged like any other of OURS, only at this place; passing the
            // anchor makes it count as a move.
            writeOurs(r.ours, anchor);
            return;
        }
        const QByteArray block = theirsBlock(t);
        const QByteArrayView line = theirsContent(t);
        if (r.base >= 0) {
            // OURS removed it and THEIRS changed it: its lines come as THEIRS has them, the
            // record as a conflict.
            writeTheirsBlock(block);
            MergeConflict c;
            c.kind = MergeConflict::RemovedInOurs;
            c.lines[size_t(S::Base)] = {baseContent(r.base).toByteArray()};
            c.lines[size_t(S::Theirs)] = {line.toByteArray()};
            c.record = line.toByteArray();
            c.recordSide = S::Theirs;
            c.theirsLine = theirsLine(t);
            conflict(c);
            return;
        }
        writeTheirsBlock(block);
        if (m_options.twoWay) {
            writeOneSided(line, S::Theirs, theirsLine(t));
            return;
        }
        // In the same encoding the line goes out byte for byte; otherwise it is rebuilt from its
        // fields, and one field that cannot be stored turns the whole record into a conflict.
        std::optional<QByteArray> stored = line.toByteArray();
        std::vector<FieldClash> unstorable;
        if (!m_texts->sameAsOurs(S::Theirs))
            stored = inOursEncoding(line, unstorable);
        if (!stored) {
            MergeConflict c;
            c.kind = MergeConflict::Unstorable;
            c.hasBase = false;
            c.lines[size_t(S::Theirs)] = {line.toByteArray()};
            c.clashes = std::move(unstorable);
            c.record = line.toByteArray();
            c.recordSide = S::Theirs;
            c.theirsLine = theirsLine(t);
            conflict(c);
            return;
        }
        flush();
        m_out.line(*stored);
        ++m_stats.added;
        if (m_options.listChanges) {
            MergeChange ch;
            ch.kind = MergeChange::Added;
            ch.after = *stored;
            ch.anchor = anchor >= 0 ? m_records[size_t(anchor)].line : 0;
            m_report.change(ch);
        }
    }

    // Without a base, a record one side alone holds may be one the other removed, or one this
    // side added: a conflict.
    void writeOneSided(QByteArrayView line, MergeSide side, qint64 lineNumber) {
        MergeConflict c;
        c.kind = side == S::Ours ? MergeConflict::RemovedInTheirs : MergeConflict::RemovedInOurs;
        c.hasBase = false;
        c.lines[size_t(side)] = {line.toByteArray()};
        c.record = line.toByteArray();
        c.recordSide = side;
        (side == S::Ours ? c.oursLine : c.theirsLine) = lineNumber;
        conflict(c);
    }

    // A record of THEIRS in OURS' encoding; nothing, with the fields that cannot be, when some
    // cannot.
    std::optional<QByteArray> inOursEncoding(QByteArrayView line,
                                             std::vector<FieldClash>& unstorable) {
        RecordFields record = ReadRecordLine(m_options.kind, line);
        // The loop goes on after a field fails, so the conflict lists each such field. Bytes past
        // the last field go over unconverted.
        for (size_t i = 0; i < record.fields.size(); ++i) {
            const std::optional<QByteArray> stored = m_texts->forOurs(record.fields[i], S::Theirs);
            if (stored)
                record.fields[i] = *stored;
            else
                unstorable.push_back({int(i) + 1, {}, {}, record.fields[i], false, true});
        }
        if (!unstorable.empty())
            return std::nullopt;
        return RecordLineBytes(m_options.kind, record);
    }

    // The block before a record that THEIRS brings: THEIRS' lines, in OURS' encoding.
    void writeTheirsBlock(const QByteArray& theirs) {
        if (theirs.isEmpty())
            return;
        // Against an empty base and an empty OURS the block counts as added by THEIRS, so the
        // outcome is Theirs, or Conflict where a line cannot be stored.
        const BlockOutcome out = mergeBlock(*m_texts, {}, {}, theirs);
        if (out.kind == BlockOutcome::Theirs) {
            flush();
            m_out.lines(out.theirs);
            return;
        }
        MergeConflict c;
        c.kind = MergeConflict::Lines;
        c.lines[size_t(S::Theirs)] = splitLines(theirs);
        conflict(c);
    }

    void writeTrailing() {
        const BlockOutcome out = mergeBlock(*m_texts, m_baseFacts.trailing, m_oursFacts.trailing,
                                            m_theirsFacts.trailing);
        switch (out.kind) {
        case BlockOutcome::Ours:
            keepRaw(m_oursTrailingStart, m_oursTextEnd);
            return;
        case BlockOutcome::Theirs:
            flush();
            m_out.lines(out.theirs);
            listLines({}, 0);
            return;
        case BlockOutcome::Conflict: {
            MergeConflict c;
            c.kind = MergeConflict::Lines;
            c.lines = {splitLines(m_baseFacts.trailing), splitLines(m_oursFacts.trailing),
                       splitLines(m_theirsFacts.trailing)};
            conflict(c);
            return;
        }
        }
    }

    struct Placed {
        int anchor; // OURS' record it follows; -1 for the start
        int theirs;
    };

    const MergeOptions& m_options;
    const MergeKey m_key;
    // A view: the caller's bytes must outlive the merge, since records, blocks and runs are slices
    // of them.
    const QByteArrayView m_ours;
    MergeOutput& m_out;
    MergeReport& m_report;
    MergeStats m_stats;
    std::optional<MergeTexts> m_texts;

    KeyGroups m_groups;
    QByteArray m_keyScratch;
    QByteArray m_oursKeyScratch;
    int m_nextOurs = 0; // the record of OURS that the next record of BASE likely goes with
    int m_nextBase = 0; // the record of BASE that the next record of THEIRS likely goes with
    std::vector<int> m_oursCursor; // by group: the next record of OURS to match
    std::vector<int> m_baseCursor; // by group: the next record of BASE to match

    std::vector<OursRecord, BigAllocator<OursRecord>> m_records;
    FileFacts m_oursFacts;
    char m_oursLineEnd = '\n';
    bool m_oursLastEnded = true;
    qint64 m_oursTrailingStart = 0;
    qint64 m_oursTextEnd = -1; // where a Ctrl+Z ends OURS' text, or its size

    std::vector<BaseRecord, BigAllocator<BaseRecord>> m_base;
    FileFacts m_baseFacts;
    std::vector<TheirsRecord, BigAllocator<TheirsRecord>> m_theirs;
    FileFacts m_theirsFacts;
    // BASE's entries, then THEIRS', which is why scanTheirs can cut back to the count it found.
    std::vector<Kept> m_kept;

    std::vector<bool> m_displaced; // by OURS' record: it goes where THEIRS put it
    std::vector<Placed> m_placed;
    // The run of OURS' bytes not yet written; equal values mean that there is none.
    qint64 m_runFrom = -1;
    qint64 m_runTo = -1;
};

} // namespace

void MergeSource::read(const std::function<void(QByteArrayView)>& piece) const {
    // The callback gets bytes in memory as a single piece but a file's perhaps in several, so it
    // must not take the first piece for the whole.
    if (m_path)
        onFile(*m_path, [&] { FileIo::readPieces(*m_path, m_pieceSize, piece); });
    else
        piece(m_bytes);
}

MergeStats mergeThreeWay(const MergeOptions& options, const MergeSource& base, QByteArrayView ours,
                         const MergeSource& theirs, MergeOutput& out, MergeReport& report) {
    return Merge(options, ours, out, report).run(base, theirs);
}
