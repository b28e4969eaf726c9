// node once.js FILE FIELDS OUT -> one render written to OUT (timed as a whole process by compare.sh)
const fs = require("fs");
const PizZip = require("pizzip");
const Docxtemplater = require("docxtemplater");

const [file, fieldsArg, out] = process.argv.slice(2);
const data = {};
for (let f = 0; f < Number(fieldsArg); f++) data["F" + f] = "Значение " + f + " — Қазақстан";
const doc = new Docxtemplater(new PizZip(fs.readFileSync(file)), { paragraphLoop: true, linebreaks: true });
doc.render(data);
fs.writeFileSync(out, doc.getZip().generate({ type: "nodebuffer", compression: "DEFLATE" }));
