#pragma once

#include <QByteArray>

#include <zlib.h>

// Deflates one block of a large file so that blocks deflated apart join into one deflate
// stream: the block may refer back into the previous block's last 32 KiB (its dictionary), and
// it ends with a sync flush, which leaves the stream at a byte boundary and no block final.
// One deflater serves block after block; its zlib state is allocated once.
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
    z_stream m_stream{};
    bool m_ready = false;
};
