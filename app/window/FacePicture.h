// The instrument-face picture: a JPEG built into the program, decoded with
// libjpeg from memory.
#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a baseline or progressive JPEG held in memory into an RGB image.
// Returns a null image when the data is not a JPEG libjpeg can read; the
// decoder's errors never end the program.
QImage decodeJpeg(const QByteArray& data);

// The face picture embedded in the program, decoded; null if it is missing.
QImage facePicture();
