// Runs a fuzz target's function over files, without libFuzzer: every file
// named, and every file inside every folder named. Used by the test suite to
// replay the seed corpus and the kept crash inputs with any compiler.
//
// With --fresh first, for a target that tells what its last input drew
// (parvenorFuzzLastPicture), each input is also drawn alone in a process of
// its own (this program with --fresh-picture FILE and PARVENOR_FUZZ_FRESH
// set), and what it drew after the inputs before it in this process must be
// the same: a picture must not depend on the process's history.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// As libFuzzer does, called once before the first input where a target has it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" __attribute__((weak)) const char *parvenorFuzzLastPicture();

namespace {

bool replayFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    // A buffer of exactly the file's size, as libFuzzer hands it over.
    const QByteArray bytes = file.readAll();
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

// Every file named, and every file inside every folder named, in order.
QStringList inputFiles(int argc, char **argv, int first)
{
    QStringList files;
    for (int i = first; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo(path).isDir()) {
            files.append(path);
            continue;
        }
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

// What each file draws alone in a fresh process, a few processes at a time;
// an empty entry where a process failed.
QStringList freshPictures(const char *self, const QStringList &files)
{
    constexpr qsizetype atATime = 6;
    QStringList pictures;
    for (qsizetype first = 0; first < files.size(); first += atATime) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (qsizetype i = first; i < std::min(first + atATime, files.size()); ++i) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PARVENOR_FUZZ_FRESH"), QStringLiteral("1"));
            child->setProcessEnvironment(environment);
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(QString::fromLocal8Bit(self), {QStringLiteral("--fresh-picture"), files[i]});
            children.push_back(std::move(child));
        }
        for (const auto &child : children) {
            const bool ok = child->waitForFinished(120000) && child->exitStatus() == QProcess::NormalExit
                && child->exitCode() == 0;
            pictures.append(ok ? QString::fromUtf8(child->readAllStandardOutput()).trimmed() : QString());
        }
    }
    return pictures;
}

} // namespace

int main(int argc, char **argv)
{
    const bool freshPicture = argc == 3 && qstrcmp(argv[1], "--fresh-picture") == 0;
    const bool compareFresh = argc > 1 && qstrcmp(argv[1], "--fresh") == 0;
    if (compareFresh && !parvenorFuzzLastPicture) {
        std::fprintf(stderr, "this target tells nothing of what it drew: --fresh does not apply\n");
        return 1;
    }
    // Made before the target starts its application.
    const QStringList files = inputFiles(argc, argv, freshPicture || compareFresh ? 2 : 1);
    const QStringList fresh = compareFresh ? freshPictures(argv[0], files) : QStringList();
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (freshPicture) {
        if (!replayFile(files.front()))
            return 1;
        std::printf("%s\n", parvenorFuzzLastPicture());
        std::fflush(stdout);
        std::_Exit(0); // without the clean-up of a long run
    }
    int differ = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!replayFile(files[i]))
            return 1;
        if (compareFresh && QString::fromUtf8(parvenorFuzzLastPicture()) != fresh[i]) {
            std::fprintf(stderr, "%s: drawn after the inputs before it (%s), unlike in a fresh process (%s)\n",
                         qPrintable(files[i]), parvenorFuzzLastPicture(),
                         fresh[i].isEmpty() ? "failed" : qPrintable(fresh[i]));
            ++differ;
        }
    }
    std::printf("%lld inputs replayed%s\n", qint64(files.size()),
                compareFresh ? qPrintable(QStringLiteral(", %1 unlike in a fresh process").arg(differ)) : "");
    return !files.isEmpty() && differ == 0 ? 0 : 1;
}
