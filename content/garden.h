#pragma once
// Every file of the garden, made in a fixed order from one seed.

class CContentOutput;

bool MakeGarden(CContentOutput& output, unsigned seed);
// A stand-in garden for measuring: one full-window textured layer, every
// other model a speck out of sight, and the same soundtrack.
bool MakeReferenceLayer(CContentOutput& output, unsigned seed);
