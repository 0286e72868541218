#pragma once
// Every file of the garden, made in a fixed order from one seed.

class CContentOutput;

bool MakeGarden(CContentOutput& output, unsigned seed);
