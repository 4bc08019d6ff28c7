#pragma once

#include <QByteArray>

#include <memory>
#include <zlib.h>

struct libdeflate_compressor;

// Deflates one block of a large file so that blocks deflated apart join into one deflate
// stream: the block may refer back into the previous block's last 32 KiB (its dictionary), and
// it ends with a sync flush, which leaves the stream at a byte boundary and no block final.
// One deflater serves block after block; its zlib state is allocated once. Parts of a block that
// do not compress (already compressed data inside a large file) are stored as they are instead
// of being searched for matches in vain, which takes a third of level 9's time on them.
class ZipBlockDeflater
{
public:
    // How much history one block may refer to: the whole window of deflate.
    static constexpr qsizetype DictionarySize = 32 * 1024;

    explicit ZipBlockDeflater(int level);
    ~ZipBlockDeflater();
    ZipBlockDeflater(const ZipBlockDeflater &) = delete;
    ZipBlockDeflater &operator=(const ZipBlockDeflater &) = delete;

    // Replaces output with the deflated block. False when zlib had no memory.
    [[nodiscard]] bool deflateBlock(const char *dictionary, qsizetype dictionaryLength,
                                    const char *input, qsizetype length, QByteArray &output);

    // The two bytes of an empty final block: the end of a stream joined from blocks.
    static QByteArray finalBlock();
    // A stored (uncompressed) block header for length bytes that follow it, length up to 65535;
    // valid where the stream stands at a byte boundary, as after every block.
    static QByteArray storedBlockHeader(quint16 length);

private:
    struct SamplerDeleter
    {
        void operator()(libdeflate_compressor *compressor) const noexcept;
    };

    bool isIncompressible(const char *data, qsizetype length);
    bool setLevel(int level, QByteArray &output, qsizetype &written);
    bool deflateInto(int flush, QByteArray &output, qsizetype &written);

    z_stream m_stream{};
    bool m_ready = false;
    const int m_level;
    int m_currentLevel; // zlib keeps it across deflateReset()
    std::unique_ptr<libdeflate_compressor, SamplerDeleter> m_sampler;
    QByteArray m_sample;
};
