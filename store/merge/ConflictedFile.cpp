/*
 * Rebuilds a conflicted file by copying the text between blocks and running a three-way merge on
 * each block. An OursSide output appends each merge's result straight to the shared ConflictedFile
 * and notes where the remaining conflicts stand. Because lines only ever grows at its end,
 * positions noted earlier stay true.
 */
#include "store/merge/ConflictedFile.h"

#include "store/merge/ThreeWayMerge.h"

namespace {

// A block merged again, into the file being made: clean lines as they merge, a conflict as its
// OURS side (or THEIRS' record where OURS has none).
class OursSide : public MergeOutput {
public:
    OursSide(ConflictedFile& file, qint64 fileLine) : m_file(file), m_fileLine(fileLine) {}

    void conflict(const MergeConflict& c) override {
        endLine();
        // The size is taken after endLine(), so anything that call writes lies before the
        // conflict's range; the second endLine() likewise comes before until is set, which puts it
        // inside the range.
        ConflictedFile::Pending pending{c, m_file.lines.size(), 0, m_fileLine};
        // When ours removed the record it has no line to show, so theirs stands in and the
        // conflict still has a place in the file.
        const bool oursHolds = c.kind != MergeConflict::RemovedInOurs;
        for (const QByteArray& l : c.lines[size_t(oursHolds ? MergeSide::Ours : MergeSide::Theirs)])
            line(l);
        endLine();
        pending.until = m_file.lines.size();
        m_file.conflicts.push_back(std::move(pending));
    }

protected:
    void write(QByteArrayView bytes) override { m_file.lines.append(bytes.data(), bytes.size()); }

private:
    ConflictedFile& m_file;
    // Shared by all conflicts of one block, since each block gets its own OursSide.
    qint64 m_fileLine;
};

} // namespace

ConflictedFile mergeConflicts(DbKind kind, QByteArrayView contents, const ConflictScan& scan,
                              TextEncoding encoding) {
    ConflictedFile file;
    file.lines.reserve(contents.size());
    qsizetype from = 0;
    // The merge needs a report to fill, but this one is not handed on; the caller learns of
    // conflicts from file.conflicts.
    MergeReport quiet;
    for (const ConflictBlock& block : scan.blocks) {
        file.lines.append(contents.sliced(from, block.begin - from));
        const auto section = [&](MergeSide side) {
            const ConflictBlock::Section& s = block.sections[size_t(side)];
            return contents.sliced(s.begin, s.end - s.begin);
        };
        MergeOptions options;
        options.kind = kind;
        options.encoding = encoding;
        // Without a base the base section is the empty default, 0 to 0; twoWay tells the merge
        // that no base was written, as opposed to an empty one.
        options.twoWay = !block.hasBase;
        OursSide out(file, block.firstLine);
        mergeThreeWay(options, MergeSource(section(MergeSide::Base)), section(MergeSide::Ours),
                      MergeSource(section(MergeSide::Theirs)), out, quiet);
        ++file.blocks;
        from = block.end;
    }
    file.lines.append(contents.sliced(from));
    return file;
}
